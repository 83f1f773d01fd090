// Odd one out game: six stages, styles catch, colour and animal in turn, each style once per
// variant; a right answer slides the next stage in.
#include "games/GameZubi01_07.h"

#include <cstdio>
#include <cstdlib>

#include "core/Action.h"
#include "nodes/Menu.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/MyMenuItem.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Points are x and the distance below the top edge.
const Vec2 kButtonPlaces[] = {{499, 189}, {815, 189}, {499, 396}, {815, 396}};
// Places belong to list positions, not to pictures; the items are shuffled before they are sent
// here.
const Vec2 kColourPlaces[] = {{315, 182}, {743, 182}, {315, 454}, {743, 454}};
constexpr float kFlashStep = 0.05f;
// The moment the last item lands: 3 seconds of waiting, up to 0.3 of random delay and 1 of flight.
constexpr float kColourEnableAt = 4.3f;
// By variant, the time the fourth animal arrives. Variant 1: 3 + 0.6 + 1 + 0.5 = 5.1. Variant 2: 3
// + 0.6 + 0.2 + 0.3 + 0.5 + 0.5 + 1 = 6.1. Change these along with the flight times in
// makeThirdBg.
const float kAnimalEnableAt[2] = {5.1f, 6.1f};
const Vec2 kAnimalStartsV1[] = {{482, 220}, {542, 220}, {482, 180}, {542, 180}};

// The o mark: fades in 0.5 s, stays 1 s, fades out 0.5 s and goes.
Sprite* rightMark(Node* parent, const Vec2& at, int tag) {
    // The caller picks the tag, and with kStageEndTag the mark itself can be passed to callBack to
    // end the stage.
    Sprite* mark = kit::frameOrEmpty("o.png");
    mark->setPosition(at);
    mark->setOpacity(0);
    mark->setTag(tag);
    parent->addChild(mark, 100);
    mark->runAction(Sequence::create(FadeIn::create(0.5f), DelayTime::create(1),
                                     FadeOut::create(0.5f), RemoveSelf::create()));
    return mark;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_07::createScene() {
    return sceneOf<GameZubi01_07>();
}

bool GameZubi01_07::init() {
    if (!initFrame("Zubi01_07_EN")) return false;
    // In a catch stage the buttons take the touch; the game keeps it only in the other styles.
    kit::PlayListen how;
    how.claimed = [this] { return style() != kCatch; };
    kit::listenForPlay(this, how);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_07::addInfo() {
    addGameSheet("data_item");
    // One pair for each style, holding 1 and 2 in random order: the first is used when the style
    // comes up first, the second when it returns.
    for (auto& pair : _s.variants) {
        std::vector<int> v = {1, 2};
        randomShuffle(v);
        pair[0] = v[0];
        pair[1] = v[1];
    }
}

int GameZubi01_07::variant() const {
    // The stage equals kStages once the last one is done; it is held at the last stage so the
    // lookup stays inside the table. Stage 4, for example, reads variants[1][1], the second turn
    // of the second style.
    int s = _s.stage < kStages ? _s.stage : kStages - 1;
    return _s.variants[s % 3][s / 3];
}

void GameZubi01_07::gameBegin() {
    initGame();
    makeBg();
}

void GameZubi01_07::initGame() {
    _s.selected = -1;
    _s.stage = 0;
    // The base method is named outright because this class's own version sends the call to the
    // menu in a catch stage, and no menu exists yet.
    GameScene::setPlayEnable(false);
    // All layers are made now and wait one screen width to the right, so endStage has the next one
    // ready to slide in; the first is then moved into view.
    for (auto*& layer : _s.layers) {
        layer = Layer::create();
        layer->setPositionX(visibleWidth());
        addChild(layer);
    }
    _s.layers[0]->setPositionX(0);
}

void GameZubi01_07::makeBg() {
    switch (style()) {
        case kCatch:
            makeFirstBg();
            break;
        case kColour:
            makeSecondBg();
            break;
        case kAnimal:
            makeThirdBg();
            break;
    }
}

// Play has two switches: the menu in a catch stage, the base class flag in the other styles.
// Before the menu is built, a call in a catch stage changes nothing.
void GameZubi01_07::setPlayEnable(bool on) {
    if (style() == kCatch) {
        if (_s.menu) _s.menu->setEnabled(on);
    } else {
        GameScene::setPlayEnable(on);
    }
}

void GameZubi01_07::addToolTip(const std::string& key, float delay) {
    auto* tip = ToolTipNode::create();
    tip->setString(text(key));
    layer()->addChild(tip, 10, kToolTipTag);
    fadeAll(tip, true, 0);
    // The timer runs on the tip itself, so it ends with the tip if the stage is taken down early.
    kit::after(tip, delay, [tip] { fadeAll(tip, false, 1); });
}

// --- style 1: catch ----------------------------------------------------------------------------

void GameZubi01_07::makeFirstBg() {
    const int v = variant();
    // Stages after the first are built while the slide is being prepared, so the flashing and the
    // tooltip wait 3 seconds instead of 1.
    const float d = _s.stage == 0 ? 1 : 3;
    const std::string& dir = getGameDirectory();
    Node* stage = layer();
    _s.flashPictures.clear();
    _s.buttons.clear();

    addToolTip("tooltip1", d);
    kit::backdrop(stage, dir + "catch_bg.jpg");
    _s.catchFigure =
        SkeletonAnimation::createWithJsonFile(dir + "catch_d.json", dir + "catch_d.atlas", 1);
    if (_s.catchFigure) {
        _s.catchFigure->setPosition(kit::fromTop(149, 381));
        _s.catchFigure->setAnimation(0, "1", true);
        stage->addChild(_s.catchFigure);
    }
    Sprite* basket = kit::frameOrEmpty(kit::numbered("catch_a_%d.png", v));
    basket->setPosition(kit::fromTop(651, 291));
    stage->addChild(basket);

    // Variant 1: one b among three c; variant 2: one c among three b.
    std::vector<int> numbers[2] = {{1, 2, 3}, {1, 2, 3}};
    randomShuffle(numbers[0]);
    randomShuffle(numbers[1]);
    // The letter of the odd picture. Below, the letter minus 'b' picks the shuffled number list: 0
    // for b, 1 for c.
    const char single = v == 1 ? 'b' : 'c';
    const char alike = v == 1 ? 'c' : 'b';

    // Makes 24 hidden pictures, six for each slot: both letters with the numbers 1 to 3. Slot s
    // owns the indices 6 * s to 6 * s + 5, and shuffleAnimation relies on that layout.
    for (int slot = 0; slot < 4; ++slot) {
        std::vector<char> letters = {'b', 'c'};
        std::vector<int> order = {1, 2, 3};
        randomShuffle(letters);
        randomShuffle(order);
        for (char letter : letters) {
            for (int n : order) {
                Sprite* flash = kit::frameOrEmpty(std::string("catch_") + letter + "_" +
                                                  std::to_string(n) + ".png");
                flash->setOpacity(0);
                stage->addChild(flash);
                _s.flashPictures.pushBack(flash);
            }
        }
    }

    _s.menu = Menu::create();
    _s.menu->setAnchorPoint(Vec2(0, 0));
    _s.menu->setPosition(0, 0);
    // Stays off until the last slot has stopped flashing, so that no button can be pressed early.
    _s.menu->setEnabled(false);
    stage->addChild(_s.menu);
    auto makeButton = [this](char letter, int n, int mark) {
        auto* button =
            new MyMenuItem(std::string("catch_") + letter + "_" + std::to_string(n) + ".png",
                           [this](Ref* sender) { answerCatch(static_cast<MyMenuItem*>(sender)); });
        button->setSoundEnable(true);
        button->setTag(mark);
        _s.buttons.pushBack(button);
    };
    // The odd button takes the first number of its shuffled list, and the three others use up all
    // of theirs, so no two buttons show the same picture.
    makeButton(single, numbers[single - 'b'][0], kCatchOdd);
    for (int i = 0; i < 3; ++i)
        makeButton(alike, numbers[alike - 'b'][static_cast<size_t>(i)], kCatchAlike);
    // Shuffled after the tags are set, so the odd one may land in any place while its tag still
    // marks it.
    randomShuffle(_s.buttons);
    for (size_t i = 0; i < _s.buttons.size(); ++i) {
        MyMenuItem* button = _s.buttons.at(i);
        button->setPosition(kit::fromTop(kButtonPlaces[i].x, kButtonPlaces[i].y));
        button->setVisible(false);
        _s.menu->addChild(button);
    }

    // The slots start 0.2 seconds apart and run the same number of steps, so slot 3 is the last to
    // finish. shuffleAnimation depends on this.
    for (int slot = 0; slot < 4; ++slot)
        kit::after(stage, d + 0.2f * static_cast<float>(slot),
                   [this, slot] { shuffleAnimation(slot, kFlashSteps); });
    playEffectDelayed(dir + "snd_suffle.mp3", d);
}

// Runs one step of a slot's flashing and books the next with a lower count, until 0 shows the
// button.
void GameZubi01_07::shuffleAnimation(int slot, int count) {
    const size_t first = static_cast<size_t>(slot) * 6;
    // Ends the chain when the pictures or buttons it needs are gone, for example after the lists
    // were cleared.
    if (_s.flashPictures.size() < first + 6 || _s.buttons.size() < 4) return;
    MyMenuItem* button = _s.buttons.at(static_cast<size_t>(slot));
    if (count == 0) {
        button->setVisible(true);
        // Slot 3 clears the pictures of all slots and opens the menu. If it finished before
        // another slot, that slot would stop at the size check above and its button would stay
        // hidden.
        if (slot != 3) return;
        for (auto* flash : _s.flashPictures) {
            flash->stopAllActions();
            flash->removeFromParent();
        }
        _s.flashPictures.clear();
        if (_s.menu) _s.menu->setEnabled(true);
        playEffect(getGameDirectory() + "narr_1.mp3");
        return;
    }
    // The first step just moves the six pictures onto the button. This waits until now because the
    // buttons get their places after the pictures are made.
    if (count == kFlashSteps) {
        for (size_t i = first; i < first + 6; ++i)
            _s.flashPictures.at(i)->setPosition(button->getPosition());
    } else {
        // Walks round the slot's six pictures. The first flash has count kFlashSteps - 1 and takes
        // offset 1, then come 2, 3, 4, 5, 0 and so on; for slot 2 the first index is 12 + 1 = 13.
        Sprite* flash = _s.flashPictures.at(first + static_cast<size_t>((kFlashSteps - count) % 6));
        flash->runAction(Sequence::create(FadeIn::create(kFlashStep), FadeOut::create(kFlashStep)));
    }
    kit::after(layer(), kFlashStep, [this, slot, count] { shuffleAnimation(slot, count - 1); });
}

void GameZubi01_07::answerCatch(MyMenuItem* button) {
    if (button->getTag() == kCatchOdd) {
        // Closed before anything else, so a second press cannot end the stage twice.
        if (_s.menu) _s.menu->setEnabled(false);
        if (_s.catchFigure) {
            _s.catchFigure->setToSetupPose();
            // Played on track 10, so the idle loop on track 0 is not replaced.
            _s.catchFigure->setAnimation(10, "2", false);
        }
        playEffect(getGameDirectory() + "snd_succes.mp3");
        playEffect(kit::voice(*this, "zubi", "smile"));
        rightMark(layer(), button->getPosition(), 0);
        // In this style the mark has tag 0, so a bare node carries the tag that callBack looks
        // for. It is not added to the scene.
        auto* end = Node::create();
        end->setTag(kStageEndTag);
        callBack(end);
        return;
    }
    // A wrong answer leaves the menu on and the child can try again.
    playEffect(kit::kWrongSound);
    kit::popWrongMark(layer(), button->getPosition(), 100);
}

// --- style 2: colour ---------------------------------------------------------------------------

void GameZubi01_07::makeSecondBg() {
    const int v = variant();
    // The other variant: 3 - 1 = 2 and 3 - 2 = 1. The odd item comes from series v, the three
    // alike from series u.
    const int u = 3 - v;
    const float H = visibleHeight();
    const std::string& dir = getGameDirectory();
    Node* stage = layer();
    GameScene::setPlayEnable(false);
    _s.selected = -1;
    _s.items.clear();
    playEffectDelayed(dir + "narr_2.mp3", 4);
    addToolTip("tooltip2", 3);
    kit::backdrop(stage, dir + "color_bg.jpg");

    std::vector<char> letters = {'a', 'b', 'c', 'd'};
    randomShuffle(letters);
    // The odd item uses the first shuffled letter and the alike ones the second, so they differ in
    // letter as well as in series.
    Node* odd = kit::skeletonOrEmpty(dir + kit::numbered("color_%d_%c", v, letters[0]), 1);
    odd->setTag(kItemOdd);
    _s.items.pushBack(odd);
    for (int i = 0; i < 3; ++i) {
        Node* same = kit::skeletonOrEmpty(dir + kit::numbered("color_%d_%c", u, letters[1]), 1);
        same->setTag(kItemAlike);
        _s.items.pushBack(same);
    }
    for (auto* item : _s.items)
        stage->addChild(item);
    randomShuffle(_s.items);
    // Shuffled apart from the items, so the order of arrival gives no hint about the odd one.
    std::vector<float> delays = {0, 0.1f, 0.2f, 0.3f};
    randomShuffle(delays);
    for (size_t i = 0; i < _s.items.size(); ++i) {
        Node* item = _s.items.at(i);
        // All items start invisible at the top right corner and grow as they fly to their places.
        item->setPosition(visibleWidth(), H);
        item->setScale(0);
        item->setOpacity(0);
        Vec2 place = kit::fromTop(kColourPlaces[i].x, kColourPlaces[i].y);
        item->runAction(Sequence::create(
            DelayTime::create(3 + delays[i]),
            Spawn::create(MoveTo::create(1, place), FadeIn::create(1), ScaleTo::create(1, 1))));
    }
    kit::after(stage, kColourEnableAt, [this] { setPlayEnable(true); });
}

// --- style 3: animal ---------------------------------------------------------------------------

void GameZubi01_07::setShadowOpacity(SkeletonAnimation* skeleton, float alpha) {
    if (!skeleton) return;
    if (Slot* shadow = skeleton->findSlot("shadow")) {
        Color4F c = shadow->getColor();
        c.a = alpha;
        shadow->setColor(c);
    }
}

void GameZubi01_07::makeThirdBg() {
    const int v = variant();
    const float W = visibleWidth();
    const std::string& dir = getGameDirectory();
    Node* stage = layer();
    GameScene::setPlayEnable(false);
    _s.selected = -1;
    _s.items.clear();
    addToolTip("tooltip3", 3);
    kit::backdrop(stage, dir + kit::numbered("animal_bg_%d.jpg", v));

    std::vector<char> a = {'a', 'b', 'c'}, b = {'d', 'e', 'f'};
    randomShuffle(a);
    randomShuffle(b);
    std::vector<std::pair<char, int>> chosen;
    // In variant 1 all of a, b and c are alike and one of d, e, f is odd; variant 2 turns the
    // groups round.
    if (v == 1) {
        for (char c : a)
            chosen.emplace_back(c, kItemAlike);
        chosen.emplace_back(b[0], kItemOdd);
    } else {
        chosen.emplace_back(a[0], kItemOdd);
        for (char c : b)
            chosen.emplace_back(c, kItemAlike);
    }
    for (const auto& [letter, mark] : chosen) {
        Node* item = kit::skeletonOrEmpty(dir + "animal_" + letter, 1);
        item->setTag(mark);
        Sprite* full = kit::frameOrEmpty(std::string("animal_") + letter + "_full.png");
        // Never drawn: the picture is there so that hitPoint can read the animal's height, which
        // it does through the tag.
        full->setVisible(false);
        full->setTag(kFullFrameTag);
        item->addChild(full);
        stage->addChild(item);
        _s.items.pushBack(item);
    }
    randomShuffle(_s.items);
    for (size_t n = 0; n < _s.items.size(); ++n) {
        const float i = static_cast<float>(n);
        Node* item = _s.items.at(n);
        auto* skeleton = dynamic_cast<SkeletonAnimation*>(item);
        // Items get the orders 6, 4, 2, 0 and their covers 7, 5, 3, 1. Each cover hides its own
        // animal and those still to come, while animals that have already left stay in front of
        // it.
        item->setLocalZOrder(6 - 2 * static_cast<int>(n));
        Vec2 end = kit::fromTop(212 + 200 * i, 564);
        // The shadow is off during the flight and comes back on landing, so it does not float in
        // the air with the animal.
        auto hide = CallFunc::create([skeleton] { setShadowOpacity(skeleton, 0); });
        auto show = CallFunc::create([skeleton] { setShadowOpacity(skeleton, 1); });
        Sprite* cover = nullptr;
        float coverFor = 0;
        if (v == 1) {
            item->setPosition(kit::fromTop(kAnimalStartsV1[n].x, kAnimalStartsV1[n].y));
            item->setScale(0.1f);
            item->runAction(Sequence::create(
                DelayTime::create(3 + 0.2f * i), hide,
                Spawn::create(MoveTo::create(1, kit::fromTop(W / 2, 350)),
                              ScaleTo::create(1, 0.6f)),
                Spawn::create(JumpTo::create(0.5f, end, 200, 1), ScaleTo::create(0.5f, 1.0f)),
                show));
            cover = kit::frameOrEmpty("animal_bg_1_1.png");
            cover->setPosition(kit::fromTop(511, 359.5f));
            // The cover goes when its animal reaches the middle, after 3 + 0.2 * i of waiting and
            // 1 of movement, so the jump that follows is in full view.
            coverFor = 4 + 0.2f * i;
        } else {
            item->setPosition(kit::fromTop(900, 110));
            item->setScale(0.05f);
            item->runAction(Sequence::create(
                DelayTime::create(3 + 0.2f * i), hide,
                Spawn::create(MoveTo::create(0.2f, kit::fromTop(880, 130)),
                              ScaleTo::create(0.2f, 0.1f)),
                Spawn::create(MoveTo::create(0.3f, kit::fromTop(860, 190)),
                              ScaleTo::create(0.3f, 0.15f)),
                Spawn::create(MoveTo::create(0.5f, kit::fromTop(740, 250)),
                              ScaleTo::create(0.5f, 0.2f)),
                Spawn::create(MoveTo::create(0.5f, kit::fromTop(810, 205)),
                              ScaleTo::create(0.5f, 0.5f)),
                Spawn::create(MoveTo::create(1, end), ScaleTo::create(1, 1.0f)), show));
            cover = kit::frameOrEmpty("animal_bg_2_1.png");
            cover->setPosition(kit::fromTop(772.5f, 311.5f));
            // The first four moves take 0.2 + 0.3 + 0.5 + 0.5 = 1.5 seconds after the wait of 3 +
            // 0.2 * i, so the cover goes just as the last glide begins.
            coverFor = 4.5f + 0.2f * i;
        }
        stage->addChild(cover, 7 - 2 * static_cast<int>(n));
        cover->runAction(Sequence::create(DelayTime::create(coverFor), RemoveSelf::create()));
    }
    const float enableAt = kAnimalEnableAt[v - 1];
    kit::after(stage, enableAt, [this] { setPlayEnable(true); });
    playEffectDelayed(dir + kit::numbered("snd_layer_%d.mp3", v), 3);
    playEffectDelayed(dir + "narr_3.mp3", enableAt);
}

// --- colour and animal touches -----------------------------------------------------------------

Vec2 GameZubi01_07::hitPoint(Node* item) const {
    // An animal's touch point is raised by half its picture height: 200 points high means 100
    // above its position. In the colour style the position itself is used.
    Vec2 at = item->getPosition();
    if (style() == kAnimal)
        if (Node* full = item->getChildByTag(kFullFrameTag))
            at.y += full->getContentSize().height / 2;
    return at;
}

// Does not shrink an item selected before; a caller that moves the selection has to do that first.
void GameZubi01_07::select(int i) {
    Node* item = _s.items.at(static_cast<size_t>(i));
    _s.selected = i;
    item->setScale(1.2f);
}

void GameZubi01_07::unselect() {
    if (_s.selected < 0) return;
    _s.items.at(static_cast<size_t>(_s.selected))->setScale(1.0f);
    _s.selected = -1;
}

void GameZubi01_07::playGame(PlayTouch kind) {
    if (style() == kCatch || !layer()) return;
    const Vec2 at = layer()->convertToNodeSpace(touchLocation());
    // Gives the lowest index within kReach of the finger, or -1. The item to skip is passed in,
    // and -1 skips none.
    auto within = [this, &at](int skip) {
        for (size_t i = 0; i < _s.items.size(); ++i)
            if (static_cast<int>(i) != skip && hitPoint(_s.items.at(i)).distance(at) <= kReach)
                return static_cast<int>(i);
        return -1;
    };
    switch (kind) {
        case PlayTouch::kBegan: {
            if (_s.selected >= 0) return;
            int i = within(-1);
            if (i < 0) return;
            playEffect(kit::kClickSound);
            select(i);
            return;
        }
        case PlayTouch::kMoved: {
            // The selected item is skipped, so resting on it does not replay the click. With
            // nothing selected, a finger that slides in from empty ground picks up an item here as
            // well.
            int i = within(_s.selected);
            if (i >= 0) {
                playEffect(getGameDirectory() + "snd_click.mp3");
                if (_s.selected >= 0) {
                    Node* was = _s.items.at(static_cast<size_t>(_s.selected));
                    was->setScale(1.0f);
                }
                _s.items.at(static_cast<size_t>(i))->setLocalZOrder(1);
                select(i);
            } else if (_s.selected >= 0 && within(-1) < 0) {
                // Reached when the finger is near no item at all, the selected one included.
                _s.items.at(static_cast<size_t>(_s.selected))->setLocalZOrder(0);
                unselect();
            }
            return;
        }
        case PlayTouch::kEnded: {
            if (_s.selected < 0) return;
            Node* item = _s.items.at(static_cast<size_t>(_s.selected));
            if (item->getTag() == kItemOdd) {
                GameScene::setPlayEnable(false);
                if (auto* skeleton = dynamic_cast<SkeletonAnimation*>(item))
                    skeleton->setAnimation(0, "2", true);
                playEffect(getGameDirectory() + "snd_succes.mp3");
                // Cleared without unselect(), so the right item keeps its larger size while the
                // stage is celebrated.
                _s.selected = -1;
                // Here the mark carries kStageEndTag, so it serves as the signal that ends the
                // stage.
                callBack(rightMark(layer(), hitPoint(item), kStageEndTag));
                return;
            }
            Vec2 mark = hitPoint(item);
            unselect();
            playEffect(kit::kWrongSound);
            kit::popWrongMark(layer(), mark, 100);
            return;
        }
        case PlayTouch::kCancelled:
            unselect();
            return;
    }
}

// --- end of a stage ----------------------------------------------------------------------------

void GameZubi01_07::callBack(Node* sender) {
    if (sender && sender->getTag() == kStageEndTag) endStage();
}

void GameZubi01_07::endStage() {
    // The finished stage's input goes off, whatever its style: its menu and the play flag.
    if (_s.menu) _s.menu->setEnabled(false);
    GameScene::setPlayEnable(false);
    // Taken before the stage number goes up, because layer() follows that number and gives the
    // incoming layer afterwards.
    Node* finished = layer();
    kit::celebrate(*this, finished, kToolTipTag);
    if (++_s.stage == kStages) {
        kit::after(this, 5, [this] { endGame(); });
        return;
    }
    // Kept as a copy for the callback below, which clears this entry of the layer table once the
    // layer is done with.
    const int done = _s.stage - 1;
    // No callback turns play on here: each style opens its own input by timer once its pictures
    // have arrived.
    kit::slidePhases(
        *this, finished, layer(), kit::Slide(3, 5, 1),
        [this] {
            // Menu and figure belong to the finished layer. They are cleared before makeBg, which
            // sets them again if the new stage is a catch stage; in the other styles they stay
            // null.
            _s.menu = nullptr;
            _s.catchFigure = nullptr;
            makeBg();
        },
        [this, done] {
            _s.layers[done]->removeFromParent();
            _s.layers[done] = nullptr;
        },
        nullptr);
}

void GameZubi01_07::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
