// Who is hiding game: five rounds of a character behind a cover with a hole cut into it, four
// picture buttons to name it, the cover lifted and a card won for the right one.
#include "games/GameZubi01_03.h"

#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Menu.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

struct Candidate {
    const char* name;
    float x, fromTop;
};
const Candidate kCandidates[] = {{"tusko", 250, 329},    {"zubi", 251, 259},  {"nerri", 256, 289},
                                 {"kitoki", 251, 296},   {"wumba", 258, 298}, {"fimma", 257, 274},
                                 {"dalidalie", 255, 308}};
const int kRoundZ[] = {5, 4, 3, 2, 1};  // round 0 on top
constexpr float kCoverX = 255, kCoverFromTop = 293;
// Where the hole goes, in the cover's points: x, and the two heights counted down from twice
// the screen height less the cover picture's height.
constexpr float kHoleX = 253;
const float kHoleDrops[] = {232, 355};
const kit::QuizGrid kGrid = {{662, 889}, {170, 426}};  // rows counted down from the top
constexpr float kLiftTime = 2;

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Zub3Info* Zub3Info::create(const std::string& name, const Vec2& at) {
    auto* info = new Zub3Info();
    if (!info->init()) {
        delete info;
        return nullptr;
    }
    info->name = name;
    info->position = at;
    info->autorelease();
    return info;
}

Scene* GameZubi01_03::createScene() {
    return sceneOf<GameZubi01_03>();
}

bool GameZubi01_03::init() {
    if (!initFrame("Zubi01_03_EN", {.itemSlots = kRounds})) return false;
    addGameSheet("data_item");
    addGameSheet("data_card");
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_03::gameBegin() {
    initGame();
    makeBg();
}

void GameZubi01_03::initGame() {
    _s.round = 0;
    _s.roundLayers.clear();
    for (int z : kRoundZ) {
        auto* layer = Layer::create();
        addChild(layer, z);
        _s.roundLayers.pushBack(layer);
    }
    _s.candidates.clear();
    for (const auto& c : kCandidates)
        _s.candidates.pushBack(Zub3Info::create(c.name, kit::fromTop(c.x, c.fromTop)));
    randomShuffle(_s.candidates);
    _s.pictureSets = {1, 2, 3, 4, 5};
    randomShuffle(_s.pictureSets);
}

void GameZubi01_03::setMenuEnable(bool on) {
    if (_s.answerMenu) _s.answerMenu->setEnabled(on);
}

// --- a round -----------------------------------------------------------------------------------

void GameZubi01_03::makeBg() {
    const std::string& dir = getGameDirectory();
    const Zub3Info* c = hidden();
    int set = pictureSet();
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));

    Sprite* back = kit::pictureOrEmpty(dir + "bg.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    layer->addChild(back);

    _s.skeleton = SkeletonAnimation::createWithJsonFile(dir + c->name + ".json",
                                                        dir + c->name + ".atlas", 1.0f);
    if (_s.skeleton) {
        _s.skeleton->setPosition(c->position);
        _s.skeleton->setVisible(false);
        back->addChild(_s.skeleton);
    }
    _s.picture = kit::frameOrEmpty(c->name + "_full.png");
    _s.picture->setPosition(c->position);
    back->addChild(_s.picture);

    playEffectDelayed(dir + kit::numbered("narr_%d.mp3", set), _s.round == 0 ? 1.0f : 3.0f);
    makeCover(back, set);

    std::vector<std::string> keys;
    for (const auto& each : kCandidates)
        keys.push_back(each.name);
    kit::QuizRound round = kit::quizRound(back, c->name, keys, "f_", kGrid, [this](Ref* sender) {
        callBack(static_cast<Node*>(sender));
    });
    _s.answers = round.answers;
    _s.answerMenu = round.menu;
    kit::after(_s.answerMenu, _s.round == 0 ? 0.0f : 3.0f, [this] { setMenuEnable(true); });
}

// The cover picture with a hole in the shape of b_n erased from it and c_n drawn round the hole.
// The texture is laid out in its own points (origin at its lower-left corner); the cover fills
// it and the hole goes to one of two heights over the character.
void GameZubi01_03::makeCover(Node* back, int set) {
    Sprite* a = kit::frameOrEmpty(kit::numbered("a_%d.png", set));
    a->setAnchorPoint(Vec2(0, 0));
    Sprite* b = kit::frameOrEmpty(kit::numbered("b_%d.png", set));
    b->setBlendFunc({BlendFunc::ZERO, BlendFunc::ONE_MINUS_SRC_ALPHA});
    Sprite* rim = kit::frameOrEmpty(kit::numbered("c_%d.png", set));
    float drop = kHoleDrops[lrand48() % 2];
    _s.hole = Vec2(kHoleX, 2 * visibleHeight() - drop - a->getContentSize().height);
    a->setPosition(0, 0);
    b->setPosition(_s.hole);
    rim->setPosition(_s.hole);

    _s.cover = RenderTexture::create(kCoverWidth, kCoverHeight);
    if (!_s.cover) return;
    _s.cover->setPosition(kit::fromTop(kCoverX, kCoverFromTop));
    back->addChild(_s.cover, 1);
    _s.cover->visitNodeWhenDecoded(a);
    _s.cover->visitNodeWhenDecoded(b);
    _s.cover->visitNodeWhenDecoded(rim);
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_03::callBack(Node* sender) {
    if (!sender) return;
    int tag = sender->getTag();
    if (tag == kCoverLifted) {
        coverLifted();
        return;
    }
    setMenuEnable(false);
    if (tag == kRightAnswer) {
        rightAnswer(sender);
        return;
    }
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    kit::wrongQuizAnswer(*this, layer, _s.cover, "e_2.png", sender->getPosition(),
                         [this] { setMenuEnable(true); });
}

void GameZubi01_03::rightAnswer(Node* button) {
    const Zub3Info* c = hidden();
    playEffect(getGameDirectory() + "snd_succes.mp3");
    playEffect(kit::voice(*this, c->name, "yaho"));
    if (_s.skeleton) {
        _s.skeleton->setVisible(true);
        _s.skeleton->setToSetupPose();
        _s.skeleton->setAnimation(0, "1", true);
    }
    _s.picture->setVisible(false);

    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    if (_s.cover) {
        RenderTexture* cover = _s.cover;
        cover->setTag(kCoverLifted);
        cover->runAction(Sequence::create(MoveBy::create(kLiftTime, Vec2(0, visibleHeight())),
                                          CallFunc::create([this, cover] { callBack(cover); })));
    } else {
        // Without a cover there is nothing to lift: the round goes on as if it had been.
        auto* stand = Node::create();
        stand->setTag(kCoverLifted);
        layer->addChild(stand);
        kit::after(stand, kLiftTime, [this, stand] { callBack(stand); });
    }
    kit::rightQuizMark(layer, "e_1.png", button->getPosition());
}

void GameZubi01_03::coverLifted() {
    int set = pictureSet();
    showGetItemPopup(
        SpriteFrameCache::getInstance()->getSpriteFrameByName(kit::numbered("%d.png", set)), set);
    Node* layer = _s.roundLayers.at(static_cast<size_t>(_s.round));
    kit::closeRound(
        *this, layer, hidden()->position, _s.round, kRounds, [this] { makeBg(); },
        [this] { endGame(); });
}

void GameZubi01_03::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
