/*
 * Runs one numbered question from title screen to ending. createSceneWithNo builds the game and
 * initWithNo fixes the question's index; gameBegin shows the title, whose button builds the play
 * layer beneath it and then a StickerLayer in single-sticker mode. That layer reports back through
 * actionFormat, for the sounds, and endFormat, which leads to makeEnding and so to exitGame. The
 * steps share the state in _s, whose title and play layer pointers become null when those layers
 * go. initGame has to run before makeBg, which adds to the play layer.
 */
#include "games/GameBobuQuiz.h"

#include <cstdio>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/SpriteFrameCache.h"
#include "platform/UserDefault.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/MyMenuItem.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Row n - 1 belongs to quiz n. The right candidate counts from 1 while the frames count from 2, so
// the 3 of the first row means the picture "1-1_b_4.png".
const GameBobuQuiz::Quiz kQuizzes[GameBobuQuiz::kQuizCount] = {
    {3, "right.png", {747, 110}}, {3, "left.png", {534, 102}}, {1, "right.png", {750, 110}},
    {2, "right.png", {742, 102}}, {1, "right.png", {752, 97}}, {2, "left.png", {571, 137}},
    {3, "left.png", {782, 140}},  {2, "left.png", {753, 102}},
};
// Where the candidates lie in the bar, from the top of the screen.
const float kStartX[GameBobuQuiz::kCandidates] = {187, 514, 839};
constexpr float kStartFromTop = 534;
const Color4B kBarColour(66, 176, 234, 255);

constexpr int kOpeningZ = 99999;
// One above kEndingZ, so the black veil covers the ending and uncovers it as it fades.
constexpr int kEndingVeilZ = 9999999;
constexpr int kEndingZ = 9999998;

const char* const kStartButtonSound = "minigame_assets/sound/ui_base_4.mp3";
const char* const kEndingSound = "minigame_assets/sound/game_base_4.mp3";
const char* const kEndingMusic = "minigame_assets/sound/end.mp3";

SkeletonAnimation* loopingSkeleton(const std::string& stem, const Vec2& at) {
    auto* skeleton = SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
    if (skeleton) {
        skeleton->setPosition(at);
        skeleton->setAnimation(0, "1", true);
    }
    return skeleton;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

const GameBobuQuiz::Quiz& GameBobuQuiz::quiz(int n) {
    return kQuizzes[(n >= 1 && n <= kQuizCount ? n : 1) - 1];
}

// The stored key loses its number here: after quiz 5 it is plain "BobuQuiz", which quizNumber
// reads as quiz 1. So createScene has to read the number before it calls this. A number outside 1
// to 8 gives an empty scene, not null.
Scene* GameBobuQuiz::createSceneWithNo(int n) {
    auto* ud = UserDefault::getInstance();
    ud->setStringForKey("gameKey", kPackageKey);
    ud->flush();
    auto* scene = Scene::create();
    if (GameBobuQuiz* quiz = create(); quiz && quiz->initWithNo(n)) scene->addChild(quiz);
    return scene;
}

int GameBobuQuiz::quizNumber(const std::string& contentKey) {
    const std::string prefix = std::string(kPackageKey) + "_";
    if (contentKey.compare(0, prefix.size(), prefix) != 0) return 1;
    // "BobuQuiz_05" leaves "05", which atoi reads as 5; text without a leading number gives 0 and
    // so quiz 1, as does "BobuQuiz_9".
    const int n = atoi(contentKey.c_str() + prefix.size());
    return n >= 1 && n <= kQuizCount ? n : 1;
}

Scene* GameBobuQuiz::createScene() {
    return createSceneWithNo(
        quizNumber(UserDefault::getInstance()->getStringForKey("gameKey", "")));
}

GameBobuQuiz* GameBobuQuiz::create() {
    auto* quiz = new (std::nothrow) GameBobuQuiz();
    // The frame learns its slot count (none) before it builds anything.
    if (quiz && quiz->initFrame("")) {
        quiz->autorelease();
        return quiz;
    }
    delete quiz;
    return nullptr;
}

// Refuses a number out of range, where quiz() would fall back to 1. The index is stored from 0;
// quizFile adds the 1 back.
bool GameBobuQuiz::initWithNo(int n) {
    if (n < 1 || n > kQuizCount) {
        log("GameBobuQuiz: there is no quiz %d", n);
        return false;
    }
    _s.questionSound = -1;
    _s.endingTouchEnabled = false;
    _s.quizIndex = n - 1;
    Clock::seedRandom();
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameBobuQuiz::addInfo() {
    addGameSheet("data_item");
    _s.startPlaces.clear();
    for (float x : kStartX)
        _s.startPlaces.pushBack(PointNode::createWithPos(kit::fromTop(x, kStartFromTop)));
}

void GameBobuQuiz::gameBegin() {
    makeOpening();
}

// The format must hold exactly one %d, which receives the number from 1: index 4 turns
// "1-%d_q.mp3" into "1-5_q.mp3". Names longer than 63 characters are cut.
std::string GameBobuQuiz::quizFile(const char* format) const {
    char name[64];
    snprintf(name, sizeof name, format, _s.quizIndex + 1);
    return _gameDir + name;
}

// Null before makeBg has added the layer and after makeEnding has dropped the play layer, so
// delayed callers have to test the result.
StickerLayer* GameBobuQuiz::stickers() const {
    return _s.playLayer ? dynamic_cast<StickerLayer*>(_s.playLayer->getChildByTag(0)) : nullptr;
}

// --- title screen ------------------------------------------------------------------------------

void GameBobuQuiz::makeOpening() {
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    audio->playBackgroundMusic(_gameDir + "snd_intro.mp3", true);
    kit::after(this, 0.5f, [this] { callBackWithNo(0); });

    _s.openingLayer = Layer::create();
    addChild(_s.openingLayer, kOpeningZ);
    Sprite* back = kit::pictureOrEmpty(_gameDir + "op_back.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    _s.openingLayer->addChild(back);
    Sprite* title = kit::frameOrEmpty("op_b.png");
    title->setPosition(kit::fromTop(512, 133));
    back->addChild(title);
    auto* start = new MyMenuItem("op_c.png", [this](Ref* item) { startCallBack(item); });
    start->setPosition(kit::fromTop(512, 271));
    start->setName("start");  // for scripts and tests
    _s.startButton = start;
    auto* menu = Menu::create(start, nullptr);
    menu->setPosition(0, 0);
    back->addChild(menu);
    if (auto* hero = loopingSkeleton(_gameDir + "op", kit::fromTop(503, 472))) back->addChild(hero);
}

// The game is built at once, beneath the title. At 1 s the black veil shows and the title goes
// behind it; the veil then takes 2 s to clear, and at 3 s the music changes.
void GameBobuQuiz::startCallBack(Ref*) {
    playEffect(kStartButtonSound);
    // A second tap would otherwise build a second play layer and question.
    if (_s.startButton) _s.startButton->setEnabled(false);
    auto* veil = LayerColor::create(Color4B(0, 0, 0, 255), _winW, _winH);
    veil->setVisible(false);
    addChild(veil, kOpeningZ);
    veil->runAction(Sequence::create(DelayTime::create(1), Show::create(), FadeOut::create(2),
                                     RemoveSelf::create()));
    if (Node* opening = _s.openingLayer) {
        // Both pointers are cleared before the layer goes, since the button lives inside it; the
        // captured copy still names the layer to remove.
        kit::after(opening, 1, [this, opening] {
            _s.openingLayer = nullptr;
            _s.startButton = nullptr;
            opening->removeFromParent();
        });
    }
    kit::after(this, 3, [this] { playBackground(); });
    initGame();
    makeBg();
}

void GameBobuQuiz::playBackground() {
    SimpleAudioEngine::getInstance()->playBackgroundMusic(_gameDir + "snd_back.mp3", true);
}

void GameBobuQuiz::callBackWithNo(int n) {
    if (n == 0) playEffect(_gameDir + "snd_start.mp3");
    if (n == 1) playEffect(_gameDir + "good.mp3");
}

// --- the question ------------------------------------------------------------------------------

void GameBobuQuiz::initGame() {
    _s.playLayer = Layer::create();
    addChild(_s.playLayer);
}

void GameBobuQuiz::makeBg() {
    const Quiz& q = kQuizzes[_s.quizIndex];
    _isNarrationStopped = false;
    playEffectsDelayed({quizFile("1-%d_na.mp3"), quizFile("1-%d_q.mp3")}, 2, 2);

    // All three candidates share one answer place, because StickerLayer wants lists of equal
    // length and sounds the miss for a wrong sticker dropped on its own place.
    _s.targetPlaces.clear();
    for (int i = 0; i < kCandidates; ++i)
        _s.targetPlaces.pushBack(PointNode::createWithPos(kit::fromTop(q.place.x, q.place.y)));
    RefVector<Sprite> bar, placed, outlines;
    for (int i = 0; i < kCandidates; ++i) {
        char frame[32];
        snprintf(frame, sizeof frame, "1-%d_b_%d.png", _s.quizIndex + 1, i + 2);
        bar.pushBack(kit::frameOrEmpty(frame));
        Sprite* look = kit::frameOrEmpty(frame);
        Sprite* outline = kit::frameOrEmpty(q.marker);
        // actionFormat knows the right answer by this tag. With right = 3 it goes on the look of
        // index 2.
        if (i == q.right - 1)
            look->setTag(kRightTag);
        else
            outline->setVisible(false);  // one answer place shows, however many stickers share it
        placed.pushBack(look);
        outlines.pushBack(outline);
    }
    auto* layer =
        StickerLayer::create(kit::pictureOrEmpty(quizFile("1-%d_b_back.jpg")), kBarColour, bar,
                             placed, outlines, _s.startPlaces, _s.targetPlaces, q.right - 1);
    if (!layer) return;
    layer->setDelegate(this);
    layer->setActionCallBack();
    // stickers() finds the layer by this tag.
    layer->setTag(0);
    _s.playLayer->addChild(layer);
    kit::after(_s.playLayer, _s.quizIndex == 0 ? 3 : 2, [this] { setLayerTouchEnable(); });
}

void GameBobuQuiz::setLayerTouchEnable() {
    if (StickerLayer* layer = stickers()) layer->setPlayEnable(true, false);
}

// Opens the picture to replay touches only once the reading is over. The area starts above the
// 165-high bar: on a 768-high screen it is 603 high.
void GameBobuQuiz::finishPlayEffects() {
    // A question file that does not play still counts as read (the frame goes on without it),
    // so the picture can always replay it.
    if (StickerLayer* layer = stickers())
        layer->setActionTouchRect(
            Rect(0, StickerLayer::kSingleBarHeight, _winW, _winH - StickerLayer::kSingleBarHeight));
}

void GameBobuQuiz::playQuestionSound(const std::string& path) {
    auto* audio = SimpleAudioEngine::getInstance();
    // A sound started earlier is cut first, so quick touches on the picture do not pile up
    // questions; -1 means none has been started.
    if (_s.questionSound != -1) audio->stopEffect(static_cast<unsigned>(_s.questionSound));
    _s.questionSound = static_cast<int>(audio->playEffect(path));
}

// A null node is a touch on the picture, the tagged look is the right answer placed; other nodes,
// such as the completion node with tag 8888, pass without a sound.
void GameBobuQuiz::actionFormat(Node* node) {
    if (!node) {
        playQuestionSound(quizFile("1-%d_q.mp3"));
    } else if (node->getTag() == kRightTag) {
        playQuestionSound(quizFile("1-%d_a.mp3"));
        stopEffects();  // a question still being read stops
    }
}

// The delay belongs to the game, not to the play layer, which makeEnding removes.
void GameBobuQuiz::endFormat(GameFormatLayer*) {
    kit::after(this, 3, [this] { makeEnding(); });
}

// --- ending screen -----------------------------------------------------------------------------

void GameBobuQuiz::makeEnding() {
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    playEffect(kEndingSound);
    audio->playBackgroundMusic(kEndingMusic, true);
    kit::after(this, 0.5f, [this] { callBackWithNo(1); });

    auto* veil = LayerColor::create(Color4B(0, 0, 0, 255), _winW, _winH);
    addChild(veil, kEndingVeilZ);
    veil->runAction(Sequence::create(FadeOut::create(2), RemoveSelf::create()));
    if (_s.playLayer) _s.playLayer->removeFromParent();
    _s.playLayer = nullptr;

    _s.endingLayer = Layer::create();
    addChild(_s.endingLayer, kEndingZ);
    Sprite* back = kit::pictureOrEmpty(_gameDir + "ed_back.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    _s.endingLayer->addChild(back);
    if (auto* hero = loopingSkeleton(_gameDir + "ed", kit::fromTop(503, 331)))
        _s.endingLayer->addChild(hero);
    auto* button = MenuItem::create([this](Ref* item) { endingTouch(item); });
    button->setContentSize(Size(_winW, _winH));
    button->setPosition(_winW / 2, _winH / 2);
    _s.endingButton = button;
    auto* menu = Menu::create(button, nullptr);
    menu->setPosition(0, 0);
    _s.endingLayer->addChild(menu);
    kit::after(_s.endingLayer, kExitAfter, [this] { exitGame(); });
    kit::after(_s.endingLayer, kTouchExitAfter, [this] { endingTouchEnable(); });
}

void GameBobuQuiz::endingTouchEnable() {
    _s.endingTouchEnabled = true;
}

void GameBobuQuiz::endingTouch(Ref* item) {
    // A touch before 5 s is ignored, and so is one after leaving has begun; the disabled button
    // keeps a second touch from asking again.
    if (!_s.endingTouchEnabled || isLeaving()) return;
    if (auto* button = dynamic_cast<MenuItem*>(item)) button->setEnabled(false);
    exitGame();
}

}  // namespace pn
