// Runs the actions of every node on the virtual clock. Targets are kept in the order they first
// got an action, so a frame's work is deterministic.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace pn {

class Action;
class Node;

class ActionManager {
  public:
    ~ActionManager();
    void addAction(Action* action, Node* target, bool paused);
    void removeAllActions();
    void removeAllActionsFromTarget(Node* target);
    void removeAction(Action* action);
    void removeActionByTag(int tag, Node* target);
    void removeAllActionsByTag(int tag, Node* target);
    Action* getActionByTag(int tag, const Node* target) const;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    void pauseTarget(Node* target);
    void resumeTarget(Node* target);
    bool isTargetPaused(const Node* target) const;
    void update(float dt);

  private:
    struct Element {
        Node* target;
        std::vector<Action*> actions;  // retained
        bool paused;
    };
    Element* find(const Node* target) const;
    void compact();
    std::vector<Element*> _elements;
    std::unordered_map<const Node*, Element*> _index;
    bool _updating = false;
};

}  // namespace pn
