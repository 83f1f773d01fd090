/*
 * Keeps one Element per node that has actions and steps their actions once per update. The list
 * owns one reference to each action, and _index finds a node's Element by pointer. While update
 * walks the list, removals only null out slots or clear the Element's target, and compact does the
 * real erasing afterwards, so the indices and Element pointers held by the walk stay valid when a
 * step adds or removes actions.
 */
#include "core/ActionManager.h"

#include <algorithm>

#include "core/Action.h"
#include "core/Node.h"

namespace pn {

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _index.find(target);
    return it == _index.end() ? nullptr : it->second;
}

void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* e = find(target);
    if (!e) {
        // The paused argument counts only for a node's first action; later ones follow the state
        // of the existing Element.
        e = new Element{target, {}, paused};
        _elements.push_back(e);
        _index[target] = e;
    }
    action->retain();
    e->actions.push_back(action);
    action->startWithTarget(target);
}

void ActionManager::removeAllActions() {
    // Removing a target's actions compacts the element list, so walk a copy of the targets.
    std::vector<Node*> targets;
    for (Element* e : _elements)
        if (e->target) targets.push_back(e->target);
    for (Node* t : targets)
        removeAllActionsFromTarget(t);
    // Inside the action walk (a call-back that clears everything) the walk compacts at its end.
    if (!_updating) compact();
}

void ActionManager::removeAllActionsFromTarget(Node* target) {
    Element* e = find(target);
    if (!e) return;
    // A null target marks the Element as dead. It leaves _index at once, so an action added to the
    // node from a stop() below gets a new Element.
    _index.erase(target);
    e->target = nullptr;
    std::vector<Action*> actions;
    actions.swap(e->actions);
    for (Action* a : actions) {
        if (!a) continue;
        a->stop();
        a->release();
    }
    if (!_updating) compact();
}

void ActionManager::removeAction(Action* action) {
    if (!action) return;
    Node* t = action->getOriginalTarget();
    Element* e = find(t);
    if (!e) return;
    for (auto& a : e->actions) {
        if (a == action) {
            // The slot is emptied before stop(), so a stop() that comes back here does not find
            // the action again and release it twice.
            a = nullptr;
            action->stop();
            action->release();
            break;
        }
    }
    if (!_updating) compact();
}

void ActionManager::removeActionByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    for (auto* a : e->actions) {
        if (a && a->getTag() == tag) {
            removeAction(a);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target) {
    Element* e = find(target);
    if (!e) return;
    // Matches are collected first, because removeAction may compact and delete the Element while
    // its list is being read.
    std::vector<Action*> matches;
    for (auto* a : e->actions)
        if (a && a->getTag() == tag) matches.push_back(a);
    for (auto* a : matches)
        removeAction(a);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* e = find(target);
    if (!e) return nullptr;
    for (auto* a : e->actions)
        if (a && a->getTag() == tag) return a;
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* e = find(target);
    if (!e) return 0;
    return static_cast<size_t>(std::count_if(e->actions.begin(), e->actions.end(),
                                             [](Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(Node* target) {
    if (Element* e = find(target)) e->paused = true;
}

void ActionManager::resumeTarget(Node* target) {
    if (Element* e = find(target)) e->paused = false;
}

bool ActionManager::isTargetPaused(const Node* target) const {
    Element* e = find(target);
    return e && e->paused;
}

void ActionManager::update(float dt) {
    _updating = true;
    // Targets and actions added during this walk take their first step next frame.
    size_t n = _elements.size();
    for (size_t i = 0; i < n; ++i) {
        Element* e = _elements[i];
        if (!e->target || e->paused) continue;
        size_t m = e->actions.size();
        for (size_t j = 0; j < m && j < e->actions.size(); ++j) {
            Action* a = e->actions[j];
            if (!a) continue;
            // This extra reference keeps the action alive if its own step removes it and the
            // list's reference goes.
            a->retain();
            a->step(dt);
            // The step may have removed this action or all of the node's, and that removal has
            // already stopped and released it. Only an action still in its slot is finished here.
            if (e->target && j < e->actions.size() && e->actions[j] == a && a->isDone()) {
                e->actions[j] = nullptr;
                a->stop();
                a->release();
            }
            a->release();
            if (!e->target || e->paused) break;
        }
    }
    _updating = false;
    compact();
}

void ActionManager::compact() {
    for (Element* e : _elements)
        e->actions.erase(std::remove(e->actions.begin(), e->actions.end(), nullptr),
                         e->actions.end());
    auto keep = std::stable_partition(_elements.begin(), _elements.end(), [](Element* e) {
        return e->target != nullptr && !e->actions.empty();
    });
    for (auto it = keep; it != _elements.end(); ++it) {
        // An Element with a null target left _index earlier, and the node may have a new Element
        // there by now, which must stay.
        if ((*it)->target) _index.erase((*it)->target);
        delete *it;
    }
    _elements.erase(keep, _elements.end());
}

}  // namespace pn
