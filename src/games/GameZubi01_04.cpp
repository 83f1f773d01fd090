// Whose shadow game: five rounds of a character's shadow on a screen, four picture buttons to
// name it, the screen wiped away from the bottom up and a card won for the right one.
#include "games/GameZubi01_04.h"

#include <cstdlib>

#include "core/Action.h"
#include "nodes/ClippingNode.h"
#include "nodes/Menu.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Both standing points have x from the left and y counted down from the top edge; kit::fromTop
// turns them into scene points in initGame.
struct Candidate {
    const char* name;
    float x1, fromTop1, x2, fromTop2;
};
// Six candidates for five rounds: after the shuffle one is left out of each game, though its key
// still goes to the answer buttons with the others.
const Candidate kCandidates[] = {{"tusko", 247, 349, 247, 355}, {"zubi", 246, 317, 241, 326},
                                 {"wabo", 234, 331, 258, 335},  {"wumba", 257, 326, 257, 325},
                                 {"fimma", 254, 330, 241, 321}, {"dalidalie", 260, 327, 258, 325}};
const int kRoundZ[] = {5, 4, 3, 2, 1};  // round 0 on top
constexpr float kScreenX = 252, kScreenFromTop = 302;
// The shadow is a child of the screen sprite while the poses are points of the background.
// Subtracting this converts one to the other: an x of 247 becomes 222 on the screen sprite.
const Vec2 kShadowOffset(25, 47);
const kit::QuizGrid kGrid = {{689, 897}, {158, 420}};  // rows counted down from the top
constexpr float kWipeTime = 2;

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Zub4Info* Zub4Info::create(const std::string& name, const Vec2& pose1, const Vec2& pose2) {
    auto* info = new Zub4Info();
    if (!info->init()) {
        delete info;
        return nullptr;
    }
    info->name = name;
    info->pose1 = pose1;
    info->pose2 = pose2;
    info->autorelease();
    return info;
}

Scene* GameZubi01_04::createScene() {
    return sceneOf<GameZubi01_04>();
}

bool GameZubi01_04::init() {
    // One item slot per round. screenWiped hands the slot count to closeRound as the number of
    // rounds, so the two have to stay equal.
    if (!initFrame("Zubi01_04_EN", {.itemSlots = kRounds})) return false;
    addGameSheet("data_item");
    addGameSheet("data_card");
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_04::gameBegin() {
    // makeBg reads the round layers and the shuffled candidates, so initGame has to fill them
    // first. The narration is started here and not in makeBg, which keeps it to once a game.
    initGame();
    makeBg();
    playEffectDelayed(getGameDirectory() + "narr.mp3", 1);
}

void GameZubi01_04::initGame() {
    _s.round = 0;
    _s.roundLayers.clear();
    for (int z : kRoundZ) {
        auto* layer = Layer::create();
        addChild(layer, z);
        _s.roundLayers.pushBack(layer);
    }
    _s.candidates.clear();
    for (const auto& c : kCandidates)
        _s.candidates.pushBack(Zub4Info::create(c.name, kit::fromTop(c.x1, c.fromTop1),
                                                kit::fromTop(c.x2, c.fromTop2)));
    // shown() takes entry r for round r, so shuffling once up front gives a random order in which
    // no character comes up twice.
    randomShuffle(_s.candidates);
}

void GameZubi01_04::setMenuEnable(bool on) {
    if (_s.answerMenu) _s.answerMenu->setEnabled(on);
}

// --- a round -----------------------------------------------------------------------------------

void GameZubi01_04::makeBg() {
    const std::string& dir = getGameDirectory();
    const Zub4Info* c = shown();
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));

    Sprite* back = kit::pictureOrEmpty(dir + "bg.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    layer->addChild(back);

    // The stencil starts just below the screen; moving up by its height it covers the screen
    // and the inverted clipper shows nothing of it any more.
    Sprite* stencil = kit::frameOrEmpty("c_1.png");
    stencil->setPosition(kit::fromTop(kScreenX, kScreenFromTop) -
                         Vec2(0, stencil->getContentSize().height));
    // Added once per makeBg call, in round order; callBack and rightAnswer find the stencil again
    // by the round number.
    _s.stencils.pushBack(stencil);
    _s.clipper = ClippingNode::create(stencil);
    _s.clipper->setAnchorPoint(Vec2(0, 0));
    _s.clipper->setPosition(0, 0);
    _s.clipper->setInverted(true);
    _s.clipper->setAlphaThreshold(0);
    // At z 1 the clipper lies over the skeleton, which is added later but at the default z of 0.
    // Without it the character would stand in front of the screen.
    back->addChild(_s.clipper, 1);
    Sprite* screen = kit::frameOrEmpty("c_1.png");
    screen->setPosition(kit::fromTop(kScreenX, kScreenFromTop));
    _s.clipper->addChild(screen, 0, kScreenTag);

    // Gives 1 or 2. The number picks the skeleton files, the shadow picture and the position
    // together: tusko in pose 2 loads tusko2.json, tusko2.atlas and tusko2_shadow.png and stands
    // at pose2.
    _s.pose = static_cast<int>(lrand48() % 2) + 1;
    std::string figure = dir + c->name + std::to_string(_s.pose);
    _s.skeleton = SkeletonAnimation::createWithJsonFile(figure + ".json", figure + ".atlas", 1.0f);
    // A skeleton that fails to load leaves a null pointer, and the round can still be played with
    // the shadow alone.
    if (_s.skeleton) {
        _s.skeleton->setPosition(c->pose(_s.pose));
        back->addChild(_s.skeleton);
    }
    Sprite* shadow = kit::frameOrEmpty(c->name + std::to_string(_s.pose) + "_shadow.png");
    shadow->setPosition(c->pose(_s.pose) - kShadowOffset);
    // As a child of the clipped screen the shadow is wiped away along with it.
    screen->addChild(shadow);

    std::vector<std::string> keys;
    for (const auto& each : kCandidates)
        keys.push_back(each.name);
    kit::QuizRound round = kit::quizRound(back, c->name, keys, "a_", kGrid, [this](Ref* sender) {
        callBack(static_cast<Node*>(sender));
    });
    _s.answers = round.answers;
    _s.answerMenu = round.menu;
    kit::after(_s.answerMenu, _s.round == 0 ? 0.0f : 3.0f, [this] { setMenuEnable(true); });
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_04::callBack(Node* sender) {
    if (!sender) return;
    int tag = sender->getTag();
    if (tag == kScreenWiped) {
        screenWiped();
        return;
    }
    // Switched off before either branch, so a second tap cannot answer while the first is handled.
    // A wrong answer switches it on again through its callback; after a right one it stays off
    // until the next round's menu replaces it.
    setMenuEnable(false);
    if (tag == kRightAnswer) {
        rightAnswer(sender);
        return;
    }
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    kit::wrongQuizAnswer(*this, layer, _s.stencils.at(static_cast<size_t>(_s.round)), "b_2.png",
                         sender->getPosition(), [this] { setMenuEnable(true); });
}

void GameZubi01_04::rightAnswer(Node* button) {
    playEffect(getGameDirectory() + "snd_succes.mp3");
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    kit::rightQuizMark(layer, "b_1.png", button->getPosition());

    Sprite* stencil = _s.stencils.at(static_cast<size_t>(_s.round));
    // callBack tells its senders apart by tag alone. Without this one the finished wipe would be
    // taken for an answer button.
    stencil->setTag(kScreenWiped);
    // makeBg placed the stencil one height below the screen, so a rise of one height brings it
    // exactly over it after two seconds.
    stencil->runAction(
        Sequence::create(MoveBy::create(kWipeTime, Vec2(0, stencil->getContentSize().height)),
                         CallFunc::create([this, stencil] { callBack(stencil); })));
}

void GameZubi01_04::screenWiped() {
    const Zub4Info* c = shown();
    if (_s.skeleton) {
        _s.skeleton->setVisible(true);
        _s.skeleton->setToSetupPose();
        _s.skeleton->setAnimation(0, "1", true);
    }
    playEffect(kit::voice(*this, c->name, "yaho"));
    showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(c->name + ".png"), 0);
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    // The first callback builds the next round, the second ends the game. Since makeBg picks layer
    // and character by _s.round, the number must already be the new one when it runs.
    kit::closeRound(
        *this, layer, c->pose(_s.pose), _s.round, getItemSlotCount(), [this] { makeBg(); },
        [this] { endGame(); });
}

void GameZubi01_04::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
