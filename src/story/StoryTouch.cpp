// What makes a page interactive: taps on characters, drags and drops, tap regions, the dark
// variant, entry runs, tap runs with their targets and thrown props, wandering and zooms.
//
// Every position that comes from the page file is checked against the characters list as it is
// now (it shrinks as characters retire); a position that names no character is logged and
// skipped. Lists of targets are resolved to nodes before any of them reacts, because reacting
// can retire a character and move the later positions up.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Animation.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"
#include "story/StoryScene.h"
#include "story/StorySceneInternal.h"

namespace pn {

namespace {
// Joined to a character's own animation and sound names to form their dark versions, so "1"
// becomes "1_2".
constexpr const char* kDark = "_2";

// The item's size sign is kept so that a wanderer facing left stays facing left.
void scaleKeepingSide(Node* n, float s) {
    const float sx = n->getScaleX() < 0 ? -s : s;
    n->setScale(sx, s);
}

// The box is tested in the parent's coordinates, so the touch point is converted into that space
// first. An item without a parent has no such space and counts as missed.
bool hits(Node* n, const Vec2& location) {
    if (!n || !n->getParent()) return false;
    return n->getBoundingBox().containsPoint(n->getParent()->convertToNodeSpace(location));
}

// An empty string stays empty, because callers read it as "no animation" or "no sound of its own".
// A bare suffix would pass those tests as if it were a name.
std::string darkOf(const std::string& s) {
    return s.empty() ? s : s + kDark;
}
}  // namespace

// Gives null both for a null character and for one whose user object is of another kind, so
// callers test the result and not the character.
StoryScene::CharacterInfo* StoryScene::infoOf(SkeletonAnimation* c) const {
    return c ? dynamic_cast<CharacterInfo*>(c->getUserObject()) : nullptr;
}

// An unknown key gives the same empty string as a character without info. The strings are the ones
// in force, so in the dark variant they carry the suffix.
std::string StoryScene::characterString(SkeletonAnimation* c, const std::string& key) const {
    CharacterInfo* info = infoOf(c);
    if (!info) return "";
    if (key == "first") return info->first;
    if (key == "second") return info->second;
    if (key == "effect") return info->effect;
    return "";
}

// The negative test must come before the cast, since -1 turned into a size_t would be a huge
// number. With three characters left, positions 0 to 2 pass and 3 is logged. `what` only words the
// log line.
SkeletonAnimation* StoryScene::characterAt(int position, const char* what) const {
    if (position < 0 || static_cast<size_t>(position) >= characters.size()) {
        log("page %d: %s names character position %d, but only %zu remain; skipped", pageNo, what,
            position, characters.size());
        return nullptr;
    }
    return characters.at(static_cast<size_t>(position));
}

// An empty stem falls back to the jump sound, unlike playRunSound, which stays silent for one.
void StoryScene::playTouchSound(const std::string& stem) {
    auto* audio = SimpleAudioEngine::getInstance();
    if (stem.empty())
        audio->playEffect(kJumpSound);
    else
        audio->playEffect(storyPath + stem + ".mp3");
}

// The result is true even when the fallback sound was used. myTouchEnded relies on it to leave out
// the default touch sound once a character has sounded.
bool StoryScene::playCharacterSound(SkeletonAnimation* c) {
    CharacterInfo* info = infoOf(c);
    playTouchSound(info ? info->effect : std::string());
    return true;
}

void StoryScene::playRunSound(const std::string& stem) {
    if (!stem.empty()) SimpleAudioEngine::getInstance()->playEffect(storyPath + stem + ".mp3");
}

void StoryScene::resumeBackground() {
    bgTouchEnabled = true;
}

// Takes the character off the list but does not hide it or detach it from its parent, so its last
// animation can go on. From then on taps pass it by and later positions are one lower.
void StoryScene::retire(SkeletonAnimation* c) {
    characters.eraseObject(c);
}

// Plays one reaction and settles what becomes of the character. Modes 0 and 2 make it busy until
// the animation ends, with 2 queuing its idle loop behind. Modes 1, 3, 4 and 5 retire it, leaving
// it on a single play, a loop, or a loop of "3" or "1". Any other mode just puts it in the setup
// pose.
void StoryScene::react(SkeletonAnimation* c, const std::string& anim, int mode, bool tapRun) {
    if (!c) return;
    CharacterInfo* info = infoOf(c);
    c->setToSetupPose();
    if (anim.empty()) {
        log("page %d: a reaction without an animation; the character only stands", pageNo);
        return;
    }
    // The tag is set after the new animation: replacing the old one reports its end.
    auto busy = [&] {
        // The tag keeps tapCharacters from picking the character again, and the end handling says
        // how to free it. Both are set only once an animation has really started, because its end
        // is what makes the character idle again.
        if (info) info->endHandling = EndHandling::BusyThenIdle;
        c->setTag(1);
    };
    switch (mode) {
        case 0:
            if (c->setAnimation(0, anim, false)) busy();
            break;
        case 1:
            c->setAnimation(0, anim, false);
            retire(c);
            break;
        case 2:
            if (c->setAnimation(0, anim, false)) {
                if (info && !info->first.empty()) c->addAnimation(0, info->first, true);
                busy();
            }
            break;
        case 3:
            c->setAnimation(0, anim, true);
            // Only a direct tap sets off the run; reactions from drops, regions and run targets
            // pass false and loop on the spot.
            if (tapRun) startTapRun(c);
            retire(c);
            break;
        case 4:
        case 5:
            if (c->setAnimation(0, anim, false)) c->addAnimation(0, mode == 4 ? "3" : "1", true);
            retire(c);
            break;
        default:
            break;
    }
}

// Moves the character by its tap-run offset and then hands over to endRunAnimation. A character
// without a tap run is left as it is.
void StoryScene::startTapRun(SkeletonAnimation* c) {
    CharacterInfo* info = infoOf(c);
    if (!info || !info->data.hasTapRun) return;
    const story::CharacterData& d = info->data;
    // The follow-up values are copied into the callback, so it does not depend on the info object
    // when the move ends.
    const std::string after = d.tapRunAfter;
    const int mode = d.tapRunVar;
    const std::vector<story::RunTarget> targets = d.targets;
    c->runAction(Sequence::create(MoveBy::create(d.tapRunTime, d.tapRunBy),
                                  CallFunc::create([this, c, after, mode, targets] {
                                      endRunAnimation(c, after, mode, targets);
                                  })));
}

// --- touches -----------------------------------------------------------------------------------

bool StoryScene::touchStart() {
    if (touchLock) return false;
    touchLock = true;
    scheduleOnce([this](float) { setTouchStart(); }, 0.1f, "touchLock");
    return true;
}

void StoryScene::setTouchStart() {
    touchLock = false;
}

// Picks up the item under the finger and records where finger and item started, which the later
// move and end steps need. If nothing is hit, the selection is left alone and the touch ends as a
// plain tap.
void StoryScene::myTouchBegan(const Vec2& location) {
    dragTouchStart = location;
    // Of overlapping items the last in the list is the one picked up.
    long found = -1;
    for (size_t i = 0; i < draggables.size(); ++i) {
        Node* n = draggables.at(i);
        if (n->isVisible() && hits(n, location)) found = static_cast<long>(i);
    }
    if (found < 0) return;
    const auto index = static_cast<size_t>(found);
    Node* n = draggables.at(index);
    // draggables and dragInfos run in parallel: one index must mean the same item in both.
    const story::DragInfo& drag = dragInfos[index];
    selectedNode = n;
    selectedIndex = static_cast<int>(index);
    dragStartPos = n->getPosition();
    scaleKeepingSide(n, 1.2f);
    if (drag.hasEffect) playTouchSound(drag.effect);
    // grabIndex holds the state of the touch: 0 or more is an item that follows the finger, -1 a
    // tap trigger that stays put, and -2 nothing held.
    grabIndex = drag.isTapTrigger ? -1 : static_cast<int>(index);
    if (drag.hasDragAction && !drag.dragAction.empty()) {
        if (auto* c = dynamic_cast<SkeletonAnimation*>(n)) {
            c->setToSetupPose();
            c->setAnimation(0, drag.dragAction, true);
        }
    }
}

void StoryScene::myTouchMoved(const Vec2& location) {
    if (grabIndex < 0 || !selectedNode || !selectedNode->getParent()) return;
    Node* parent = selectedNode->getParent();
    // Both points are converted before subtracting, so the item keeps pace with the finger under a
    // scaled parent. At a parent scale of 0.5, a finger move of 10 points gives a delta of 20.
    const Vec2 delta =
        parent->convertToNodeSpace(location) - parent->convertToNodeSpace(dragTouchStart);
    // Counted from the start position and not from the last move, so rounding cannot add up over a
    // long drag.
    selectedNode->setPosition(dragStartPos + delta);
}

// Drops the held item without judging the drop. Only a dragged item is put back, since a tap
// trigger has not been moved.
void StoryScene::clearSelection() {
    if (selectedNode) {
        scaleKeepingSide(selectedNode, 1);
        if (grabIndex >= 0) selectedNode->setPosition(dragStartPos);
    }
    selectedNode = nullptr;
    grabIndex = -2;
}

void StoryScene::onTouchEndedOrCancelled(Touch* touch) {
    if (isLeaving) return;
    isTouching = false;
    // While the panel is up, the end of a touch closes it and goes no further, so nothing on the
    // page reacts to it.
    if (isPanelShown) {
        clearSelection();
        menuCancelCallback(nullptr);
        return;
    }
    const Vec2 p = touch->getLocation();
    myTouchEnded(p);
    // The flag is read again here because the touch has been handled since the first test.
    if (!isLeaving) sparkle(p);
}

// Shows a star at the finger wherever the touch ended, whether or not it hit something. The star
// removes itself after one pass of the animation; without that animation in the cache nothing is
// shown.
void StoryScene::sparkle(const Vec2& location) {
    Animation* anim = AnimationCache::getInstance()->getAnimation("effect_anim");
    if (!anim) return;
    Sprite* star = Sprite::create();
    star->setPosition(location);
    star->setScale(1.2f);
    star->runAction(Sequence::create(Animate::create(anim), RemoveSelf::create()));
    addChild(star, 98);
}

// Judged by where the finger is, not by where the item lies. A target rectangle takes precedence
// over a target character, and a position that names no character makes the drop fail.
bool StoryScene::dropSucceeds(const story::DragInfo& drag, const Vec2& location) const {
    if (drag.hasTargetRect) return drag.targetRect.containsPoint(location);
    SkeletonAnimation* target = characterAt(drag.target, "a drag's \"target\"");
    return target && hits(target, location);
}

// Ends a touch in one of two ways. With an item held, the drop is judged and its effects are
// carried out; otherwise the touch is a tap on regions or characters.
void StoryScene::myTouchEnded(const Vec2& location) {
    if (grabIndex >= -1) {
        bool sounded = false;
        const auto index = static_cast<size_t>(std::max(0, selectedIndex));
        // The index is trusted only if the list still holds the same node there. Otherwise the
        // selection is dropped before dragInfos is read at a place that may belong to another
        // item.
        if (!selectedNode || index >= draggables.size() || draggables.at(index) != selectedNode) {
            selectedNode = nullptr;
            grabIndex = -2;
            SimpleAudioEngine::getInstance()->playEffect(kDefaultTouchSound);
            return;
        }
        Node* item = selectedNode;
        story::DragInfo& drag = dragInfos[index];
        scaleKeepingSide(item, 1);
        // A tap trigger has no drop to judge, so it succeeds as soon as the finger lifts.
        bool success = true;
        if (grabIndex >= 0) {
            success = dropSucceeds(drag, location);
            if (!success) {
                item->setPosition(dragStartPos);
                // The drag loop started in myTouchBegan would go on after a failed drop, so the
                // character's idle loop replaces it.
                if (drag.hasDragAction) {
                    if (auto* c = dynamic_cast<SkeletonAnimation*>(item)) {
                        c->setToSetupPose();
                        const std::string first = characterString(c, "first");
                        if (!first.empty()) c->setAnimation(0, first, true);
                    }
                }
            }
        }
        if (success) {
            if (drag.special == 0) {
                std::vector<SkeletonAnimation*> reacting;
                for (int n : drag.charData)
                    if (SkeletonAnimation* c = characterAt(n, "\"charData\""))
                        reacting.push_back(c);
                // Copied along with the mode, so every character in the list gets the same
                // reaction.
                const std::string action = drag.action;
                const int mode = drag.actionVar;
                for (SkeletonAnimation* c : reacting) {
                    sounded = playCharacterSound(c) || sounded;
                    react(c, action, mode, false);
                }
            } else if (drag.special == 1) {
                toggleDark(drag.charData);
            }
            hideItems(drag.removeData);
            // An ordinary item is used up by its success and leaves both lists at the same index
            // to keep them in step. The dark switch (special 1) stays and can be used again.
            if (drag.special == 0) {
                draggables.erase(index);
                dragInfos.erase(dragInfos.begin() + static_cast<long>(index));
            }
        }
        selectedNode = nullptr;
        grabIndex = -2;
        // Heard after a failed drop, a dark toggle, or a success in which no character reacted.
        if (!sounded) SimpleAudioEngine::getInstance()->playEffect(kDefaultTouchSound);
        return;
    }
    // While regions remain they alone take the taps. When the last one has been used up, taps go
    // to the characters directly.
    if (touchRegions.empty())
        tapCharacters(location);
    else
        tapRegions(location);
}

// Positive numbers name characters counted from 1 and negative ones name props, so 3 is
// characters[2] and -2 is props[1].
void StoryScene::hideItems(std::vector<int>& removeData) {
    std::vector<Node*> hidden;
    for (int n : removeData) {
        if (n > 0) {
            if (SkeletonAnimation* c = characterAt(n - 1, "\"removeData\"")) hidden.push_back(c);
        } else if (static_cast<size_t>(-n) <= props.size()) {
            hidden.push_back(props.at(static_cast<size_t>(-n - 1)));
        } else {
            log("page %d: \"removeData\" names prop %d of %zu; skipped", pageNo, -n, props.size());
        }
    }
    for (Node* n : hidden)
        n->setVisible(false);
    // Emptying the page's own list makes the hiding happen once, even for an item that stays and
    // succeeds again.
    removeData.clear();
}

// Flips the page between normal and dark and switches the listed characters to match. Unlisted
// characters keep their strings.
void StoryScene::toggleDark(const std::vector<int>& charData) {
    std::vector<SkeletonAnimation*> listed;
    for (int n : charData)
        if (SkeletonAnimation* c = characterAt(n, "\"charData\"")) listed.push_back(c);
    isDark = !isDark;
    darkOverlay->setOpacity(isDark ? 255 : 0);
    for (SkeletonAnimation* c : listed) {
        CharacterInfo* info = infoOf(c);
        if (!info) continue;
        c->setToSetupPose();
        // Built from the page's own strings each time, so the toggle can never eat into a name.
        if (isDark && !info->dark) {
            info->first = darkOf(info->data.first);
            info->second = darkOf(info->data.second);
            info->effect = darkOf(info->data.effect);
        } else if (!isDark && info->dark) {
            info->first = info->data.first;
            info->second = info->data.second;
            info->effect = info->data.effect;
        }
        info->dark = isDark;
        if (!info->first.empty()) c->setAnimation(0, info->first, true);
    }
}

void StoryScene::tapCharacters(const Vec2& location) {
    // Runs from the end of the list, so of overlapping characters the last one gets the tap, as
    // with draggable items.
    for (size_t i = characters.size(); i-- > 0;) {
        SkeletonAnimation* c = characters.at(i);
        CharacterInfo* info = infoOf(c);
        // Tag 0 means idle. Busy or hidden characters and those without a tap animation let the
        // tap through to one earlier in the list.
        if (!info || c->getTag() != 0 || !c->isVisible() || info->second.empty() ||
            !hits(c, location))
            continue;
        // react can retire the character and so drop the list's reference, yet its info is still
        // read below for the zoom. The extra reference lasts until the release at the end.
        c->retain();
        playCharacterSound(c);
        c->setToSetupPose();
        if (showSkeleton) {
            // The tag goes up by one for each showing and returns to 0 if the animation cannot
            // start, in which case the skeleton is hidden again.
            showSkeleton->setTag(showSkeleton->getTag() + 1);
            showSkeleton->setVisible(true);
            showSkeleton->setToSetupPose();
            showSkeleton->clearTracks();
            if (!showSkeleton->setAnimation(0, "1", false)) {
                showSkeleton->setTag(0);
                showSkeleton->setVisible(false);
            }
        }
        react(c, info->second, info->data.secondVar, true);

        // The first tap that reaches a character scrolls the background, after which the mode is
        // cleared so it happens once. In mode 1, a 1024 wide window and a 2048 wide picture give a
        // move of -1024, bringing the right edge into view.
        if (backMode > 0 && backPicture) {
            Vec2 by;
            if (backMode == 1)
                by = Vec2(winSize.width - backSize.width, 0);
            else if (backMode == 2)
                by = Vec2(0, winSize.height - backSize.height);
            else
                by = Vec2(0, -backPicture->getPositionY());
            backPicture->runAction(MoveBy::create(backTime, by));
            backMode = 0;
        }
        // Zoom 1 shrinks or grows the layer to fit the window's width and leaves it there. From 2
        // up it comes back after a pause of zoom - 2 seconds, so 3.5 holds for 1.5. The width test
        // keeps the division below from dividing by zero.
        if (info->data.hasZoom && backSize.width > 0) {
            const float zoom = info->data.zoom, t = info->data.zoomVar;
            const float fit = winSize.width / backSize.width;
            if (zoom == 1) {
                backLayer->stopAllActions();
                backLayer->runAction(ScaleTo::create(t, fit));
            } else if (zoom >= 2) {
                // Background touches stay off for the whole trip out and back; the last step of
                // the sequence turns them on again.
                bgTouchEnabled = false;
                backLayer->stopAllActions();
                backLayer->setPosition(winSize.width / 2, winSize.height / 2);
                backLayer->runAction(Sequence::create(
                    ScaleTo::create(t, fit), DelayTime::create(zoom - 2), ScaleTo::create(t, 1),
                    CallFunc::create([this] { resumeBackground(); })));
            }
        }
        c->release();
        return;
    }
    SimpleAudioEngine::getInstance()->playEffect(kDefaultTouchSound);
}

// The first region in the list that contains the point decides, even where regions overlap. If its
// character cannot be found, the search stops and the default sound plays.
void StoryScene::tapRegions(const Vec2& location) {
    for (size_t i = 0; i < touchRegions.size(); ++i) {
        const story::TouchRegion region = touchRegions[i];
        if (!region.contains(location)) continue;
        SkeletonAnimation* c = characterAt(region.index, "a tap region's \"index\"");
        if (!c) break;
        playCharacterSound(c);
        // Play mode 5 is not one of the regions' codes.
        react(c, region.action, region.actionVar == 5 ? -1 : region.actionVar, false);
        // In these modes react retires the character, so the region that drove it goes too.
        if (region.actionVar == 1 || region.actionVar == 3 || region.actionVar == 4)
            touchRegions.erase(touchRegions.begin() + static_cast<long>(i));
        return;
    }
    SimpleAudioEngine::getInstance()->playEffect(kDefaultTouchSound);
}

// --- scripted animation ------------------------------------------------------------------------

void StoryScene::endAnimation(SkeletonAnimation* c) {
    CharacterInfo* info = infoOf(c);
    if (!info) return;
    const std::string& a = info->data.runAfter;
    const int mode = info->data.runVar;
    c->setToSetupPose();
    if (a.empty()) {
        c->clearTrack(0);
        c->setTag(0);
        return;
    }
    switch (mode) {
        case 0:
        case 2:
            if (c->setAnimation(0, a, false)) {
                if (mode == 2 && !info->first.empty()) c->addAnimation(0, info->first, true);
                info->endHandling = EndHandling::BusyThenIdle;
                c->setTag(1);
            } else {
                // No animation started, so no end will come to free the character; it is made idle
                // at once.
                c->setTag(0);
            }
            break;
        case 1:
            c->setAnimation(0, a, false);
            break;
        case 3:
            c->setAnimation(0, a, true);
            break;
        case 4:
        case 5:
            if (c->setAnimation(0, a, false)) c->addAnimation(0, mode == 4 ? "3" : "1", true);
            break;
        case 6:
            c->setAnimation(0, a, false);
            // Set after the animation, as in react, because replacing the old one reports its end.
            // Tag 0 lets the character be tapped while this one is still playing.
            info->endHandling = EndHandling::AlwaysIdle;
            c->setTag(0);
            break;
        default:
            break;
    }
}

// Finishes a tap run: first the runner gets its follow-up animation, then its targets react, and a
// target that throws also sends a prop and moves the runner on.
void StoryScene::endRunAnimation(SkeletonAnimation* c, const std::string& after, int mode,
                                 const std::vector<story::RunTarget>& targets) {
    CharacterInfo* info = infoOf(c);
    c->setToSetupPose();
    if (after.empty()) {
        c->clearTrack(0);
        c->setTag(0);
    } else {
        switch (mode) {
            case 0:
            case 2:
                // Busy until the animation ends, then back to the setup pose.
                if (c->setAnimation(0, after, false)) {
                    if (mode == 2 && info && !info->first.empty())
                        c->addAnimation(0, info->first, true);
                    if (info) info->endHandling = EndHandling::BusyThenIdle;
                    c->setTag(1);
                }
                break;
            case 1:
                c->setAnimation(0, after, false);
                break;
            case 3:
                c->setAnimation(0, after, true);
                break;
            case 4:
            case 5:
                if (c->setAnimation(0, after, false))
                    c->addAnimation(0, mode == 4 ? "3" : "1", true);
                break;
            default:
                break;
        }
    }

    // Holds pointers into `targets`, which stays unchanged for the length of this call.
    std::vector<std::pair<SkeletonAnimation*, const story::RunTarget*>> reacting;
    for (const story::RunTarget& t : targets)
        if (SkeletonAnimation* target = characterAt(t.character, "a run target"))
            reacting.emplace_back(target, &t);
    for (auto& [target, t] : reacting) {
        playCharacterSound(target);
        react(target, t->animation, t->mode, false);
        if (!t->throws) continue;
        Sprite* prop = Sprite::create(storyPath + t->prop + ".png");
        if (!prop) {
            log("can not open file %s", (storyPath + t->prop + ".png").c_str());
            // Without its picture the throw is dropped as a whole, including the runner's move
            // below.
            continue;
        }
        prop->setPosition(t->propPos);
        // As a child of the runner, the prop has its start and landing points in the runner's
        // coordinates and travels with it.
        c->addChild(prop);
        const Vec2 to(prop->getContentSize().width / 2, 0);
        if (t->jumpHeight != 0)
            prop->runAction(
                JumpTo::create(t->actionTime, to, static_cast<float>(t->jumpHeight), 1));
        else
            prop->runAction(MoveTo::create(t->actionTime, to));
        // The runner waits for as long as the prop is in flight and then sets off.
        c->runAction(
            Sequence::create(DelayTime::create(t->actionTime), MoveBy::create(t->runTime, t->run)));
    }
}

// Takes one wandering step of half a second and calls itself when it ends, so the chain goes on
// until `destroyed` is set.
void StoryScene::nextMoveAnimation(SkeletonAnimation* c) {
    CharacterInfo* info = infoOf(c);
    if (!info || !info->data.hasMove || destroyed) return;
    const story::CharacterData& d = info->data;
    // One draw gives both the step length and the vertical step; a second one the side.
    const long r = lrand48();
    // The step is 20 to 40 across in fives and -20 to 20 up in fours. A draw of 12 gives 20 + 5 *
    // 2 = 30 and 4 * (1 - 5) = -16.
    const float e = 20 + 5 * static_cast<float>(r % 5);
    float l = (lrand48() % 2) ? -e : e;
    float m = 4 * static_cast<float>(r % 11 - 5);
    const Vec2 p = c->getPosition();
    // Leaving the box turns the step round; from outside the box the step always heads back.
    if (p.x + l < d.moveLeft || p.x + l > d.moveRight) {
        l = p.x < d.moveLeft ? e : (p.x > d.moveRight ? -e : -l);
    } else if (p.y + m < d.moveBottom || p.y + m > d.moveTop) {
        m = p.y < d.moveBottom ? std::fabs(m) : (p.y > d.moveTop ? -std::fabs(m) : -m);
    }
    // A step to the left gets a positive X scale and any other a negative one. The size comes from
    // the Y scale, so turning does not change it.
    c->setScaleX(l < 0 ? std::fabs(c->getScaleY()) : -std::fabs(c->getScaleY()));
    c->runAction(Sequence::create(MoveBy::create(0.5f, Vec2(l, m)),
                                  CallFunc::create([this, c] { nextMoveAnimation(c); })));
}

}  // namespace pn
