// Sections, in order:
//   helpers and teardown  item scales, formatted names, the black layer; the destructor
//   creation              the frame from its FrameDef: directory, texts, slots, option button
//   opening               the optional opening picture and its start button
//   start of play         the countdown and the hand-over to the game
//   narration chains      narrations and effect chains played one after another
//   sounds and effects    single effects, the star at a point, fades and removals
//   won items             the popup of a won item and its flight to its slot
//   ending                the ending picture, replay and exit, fading out
//   pause box             the pause box, the sound switch, pausing and resuming actions
//   play touches          touches forwarded to the game's play handlers
//   back key              the back key: pause box or leaving
//   sheets                a game's sprite sheets from its directory
#include "framework/GameScene.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "base/RefContainers.h"
#include "core/Action.h"
#include "core/ActionManager.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "framework/NarrationChain.h"
#include "framework/PlayKit.h"
#include "nodes/Animation.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/MyMenuItem.h"

namespace pn {

// --- helpers and teardown --------------------------------------------------------------------

namespace {

// How large a won item's picture is drawn in its popup, in its slot during play and in the row of
// the ending. In both rows of the table the ending scale is 1.4 times the slot scale (0.6 to 0.84,
// 0.15 to 0.21), the same 1.4 by which initEndingScene() enlarges the slot pictures.
struct ItemScales {
    float popup, slot, ending;
};
constexpr ItemScales kItemScales[2] = {{2.0f, 0.6f, 0.84f}, {1.0f, 0.15f, 0.21f}};

// Any type other than 0 uses the second row, so an unexpected value in a FrameDef can not index
// past the table.
const ItemScales& scalesOf(int type) {
    return kItemScales[type == 0 ? 0 : 1];
}

// The three strings are always passed, and a format with fewer %s ignores the rest. A result
// longer than 1023 characters is cut off, and a format must not ask for more than three strings.
std::string format(const char* fmt, const std::string& a, const std::string& b,
                   const std::string& c) {
    char buf[1024];
    snprintf(buf, sizeof buf, fmt, a.c_str(), b.c_str(), c.c_str());
    return buf;
}

// A full-screen black layer.
LayerColor* blackLayer(uint8_t opacity) {
    auto* layer = LayerColor::create(Color4B(0, 0, 0, 255));
    layer->setOpacity(opacity);
    return layer;
}

}  // namespace

float GameScene::popupScale(int type) {
    return scalesOf(type).popup;
}
float GameScene::slotScale(int type) {
    return scalesOf(type).slot;
}
float GameScene::endingSlotScale(int type) {
    return scalesOf(type).ending;
}

// The narration chain is shared and outlives the scene, while its callbacks hold a pointer to the
// scene, so the scene leaves the chain before anything else is torn down.
GameScene::~GameScene() {
    NarrationChain::get().forget(this);
    // forgetSlept() erases the entry it is given, which is what moves this loop on to the next
    // one.
    while (!_slept.empty())
        forgetSlept(_slept.begin()->first);
    // The flag lives in the shared Util object. If the scene goes while the pause box is open,
    // nothing else here would clear it for the next scene.
    if (_pauseLayer) Util::getInstance()->soundsHeldByPause = false;
    safeRelease(_texts);
    safeRelease(_replayPicture);
}

// --- creation --------------------------------------------------------------------------------

bool GameScene::initFrame(const std::string& englishKey, const FrameDef& def) {
    // Both values must be stored before init() runs, because init() copies the definition into the
    // working fields and compares the content key with the English key.
    _def = def;
    _englishKey = englishKey;
    return GameScene::init();  // a game's init() calls this; its override must not run again
}

bool GameScene::init() {
    if (!Layer::init()) return false;

    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](KeyCode key, Event* event) { onKeyReleased(key, event); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard,
                                                                                          this);
    Clock::seedRandom();

    Size visible = Director::getInstance()->getVisibleSize();
    _winW = visible.width;
    _winH = visible.height;
    _openingLayer = nullptr;
    _isReplay = false;
    _isPaused = false;
    _isCountdown = false;
    _isEnglish = false;
    _itemScaleType = 1;
    // A count of -1 means that the game set none; playNarration() treats any count up to 1 as a
    // single file.
    _opNarrCount = -1;
    _edNarrCount = -1;
    _isNarrationStopped = false;
    _isEnding = false;
    _isLeaving = false;
    _isButtonReady = false;
    _isBackKeyPause = false;
    _wonItemCount = 0;
    _playEnabled = false;

    // The definition comes after the resets, so it wins over them.
    _itemSlotCount = _def.itemSlots;
    _isCountdown = _def.countdown;
    _itemScaleType = _def.itemScaleType;
    _opNarrCount = _def.opNarrations;
    _edNarrCount = _def.edNarrations;

    _contentKey = UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03");
    // Without an English key the shared isEnglish switch keeps the value it had, and only this
    // scene's own flag is false.
    if (!_englishKey.empty()) {
        _isEnglish = _contentKey == _englishKey;
        Util::getInstance()->isEnglish = _isEnglish;
    }
    // With the default key the directory is the asset root followed by "game_Kitoki03_03/". It has
    // to be known before readGameTexts(), which loads its files from it.
    _gameDir = format("%sgame_%s/", assetRoot(), _contentKey, "");
    readGameTexts();

    auto* frames = SpriteFrameCache::getInstance();
    frames->addSpriteFramesWithFile("minigame_assets/img_game.plist",
                                    "minigame_assets/img_game.png");
    frames->addSpriteFramesWithFile("minigame_assets/data_game.plist",
                                    "minigame_assets/data_game.png");
    frames->addSpriteFramesWithFile("minigame_assets/img_effect.plist",
                                    "minigame_assets/img_effect.png");

    _itemSlotLayer = Layer::create();
    addChild(_itemSlotLayer, 12);
    for (int i = 0; i < _itemSlotCount; ++i) {
        // Each slot's tag is its index, and setItemAnimation() looks up the next free slot by
        // using the number of items won as the tag. The x values given are 40, 115, 190 and so on.
        if (auto* slot = Sprite::createWithSpriteFrameName("item_slot.png")) {
            slot->setPosition(kit::fromTop(40 + 75.0f * static_cast<float>(i), 40));
            _itemSlotLayer->addChild(slot, 0, i);
        }
    }

    auto* option = new MyMenuItem("option.png", [this](Ref* sender) { menuStopCallback(sender); });
    option->setPosition(kit::fromTop(_winW - 40, 40));
    _optionMenu = Menu::create(option, nullptr);
    _optionMenu->setPosition(0, 0);
    addChild(_optionMenu, 10);

    // Ten pictures of 0.05 s each make a star of half a second. It is cached by name, so
    // showEffect() and GameFormatLayer::showStarEffect() can both fetch it without building it
    // again.
    auto* star = Animation::create();
    for (int i = 0; i < 10; ++i) {
        char name[32];
        snprintf(name, sizeof name, "effectStar%d.png", i);
        star->addSpriteFrameWithName(name);
    }
    star->setDelayPerUnit(0.05f);
    AnimationCache::getInstance()->addAnimation(star, "effect_anim");
    return true;
}

// Fills the text table from strings_game.xml and the opening and ending texts from strings.json.
// The old table is released first, so a second call does not leak it, and the new one is retained
// because the scene keeps it until its destructor.
void GameScene::readGameTexts() {
    safeRelease(_texts);
    _texts = readTextTable(_gameDir + "strings_game.xml");
    _texts->retain();

    auto* files = FileUtils::getInstance();
    std::string json = files->getStringFromFile(_gameDir + "strings.json");
    if (json.empty()) return;  // logged by the file reader; both texts stay empty
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject()) {
        log("can not parse %sstrings.json", _gameDir.c_str());
        return;
    }
    // The type is tested before GetString(), which rapidjson allows only on a string. A missing or
    // differently typed member leaves the text as it was.
    if (doc.HasMember("opText") && doc["opText"].IsString()) _opText = doc["opText"].GetString();
    if (doc.HasMember("edText") && doc["edText"].IsString()) _edText = doc["edText"].GetString();
}

std::string GameScene::text(const std::string& key) const {
    return _texts ? _texts->get(key) : "";
}

bool GameScene::isChristmasKey() const {
    return _contentKey == "christmasZubi" || _contentKey == "christmasZubi_EN";
}

// Returns null when the label can not be made, so callers test the result and simply show no text.
Label* GameScene::makeStoryText(const std::string& text) {
    auto* label = Label::createWithTTF(text, kFont, 38, Size::ZERO, TextHAlignment::CENTER);
    if (!label) return nullptr;
    label->setTextColor(Color4B::WHITE);
    label->enableOutline(Color4B::BLACK, 5);
    label->enableShadow(Color4B::BLACK, Size(0, -3), 1);
    return label;
}

// --- opening ---------------------------------------------------------------------------------

void GameScene::initOpeningScene(Node* picture, const std::string& skeletonName) {
    // The popup layer is built anew on each call and before the test for a picture, so a game
    // without an opening has it too. It stays hidden until showGetItemPopup() needs it. Its z of
    // 100 puts it above the ending layer at 99, where a tapped item opens it.
    if (_popupLayer) _popupLayer->removeFromParent();
    _popupLayer = Layer::create();
    _popupLayer->setVisible(false);
    addChild(_popupLayer, 100);
    Vec2 centre(_winW / 2, _winH / 2);
    if (auto* light = Sprite::createWithSpriteFrameName("light.png")) {
        light->setPosition(centre);
        light->runAction(RepeatForever::create(RotateBy::create(4, 360)));
        _popupLayer->addChild(light);
    }
    _popupItem = Sprite::create();
    _popupItem->setPosition(centre);
    _popupItem->setScale(popupScale(_itemScaleType) * 0.5f);
    _popupLayer->addChild(_popupItem);

    // Without an opening picture the game starts inside this very call, so gameBegin() has already
    // run when the caller gets control back.
    if (!picture) {
        startGame(nullptr);
        return;
    }

    // The veil covers the opening layer, which is added below it at z 99, and clears over 1 s; the
    // narration waits for the same second.
    auto* veil = blackLayer(255);
    addChild(veil, 100);
    veil->runAction(Sequence::create(FadeOut::create(1), RemoveSelf::create()));

    SimpleAudioEngine::getInstance()->playBackgroundMusic(
        isChristmasKey() ? _gameDir + "bgm_op.mp3" : "minigame_assets/sound/game_intro.mp3", true);
    runAction(
        Sequence::create(DelayTime::create(1), CallFunc::create([this] { startNarration(); })));

    // A replay comes through here with the same scene, so what the last round left behind is
    // reset. With _isEnding still set, initEndingScene() would refuse to build the next ending,
    // and with the old item count the next item won would skip the first slots.
    _isEnding = false;
    _isButtonReady = false;
    _optionMenu->setEnabled(false);
    _isPaused = false;
    _wonItemCount = 0;

    if (_openingLayer) _openingLayer->removeFromParent();
    _openingLayer = LayerColor::create(Color4B(0, 0, 0, 255));
    addChild(_openingLayer, 99);

    // The start button has no picture and is as large as the screen, so a tap anywhere starts the
    // game. It is off for the first 3 s, which keeps an early tap from skipping the opening.
    auto* start = MenuItem::create([this](Ref* sender) { menuStartCallback(sender); });
    start->setContentSize(Size(_winW, _winH));
    start->setPosition(centre);
    start->setEnabled(false);
    auto* startMenu = Menu::create(start, nullptr);
    startMenu->setAnchorPoint(Vec2(0, 0));
    startMenu->setPosition(0, 0);
    _openingLayer->addChild(startMenu, 3, kStartMenuTag);
    start->runAction(Sequence::create(DelayTime::create(3),
                                      CallFunc::create([this, start] { setIsEdEnable(start); })));

    picture->setAnchorPoint(Vec2(0, 0));
    picture->setPosition(0, 0);
    _openingLayer->addChild(picture);

    if (auto* label = makeStoryText(_opText)) {
        label->setPosition(_winW / 2, 80);
        _openingLayer->addChild(label, 1);
    }

    // The first call makes the picture's descendants transparent at once, and the second fades
    // them in over 1 s. The picture node keeps its own opacity, because fadeAll() touches only
    // what is below the node it is given.
    fadeAll(picture, true, 0);
    fadeAll(picture, false, 1);

    if (!skeletonName.empty()) {
        if (auto* skeleton = SkeletonAnimation::createWithJsonFile(skeletonName + ".json",
                                                                   skeletonName + ".atlas", 1)) {
            skeleton->setPosition(centre);
            // Animation "1" loops while the opening waits for the tap; menuStartCallback() changes
            // it to "2".
            skeleton->setAnimation(0, "1", true);
            skeleton->setOpacity(0);
            skeleton->runAction(FadeIn::create(1));
            _openingLayer->addChild(skeleton, 2, kOpeningSkeletonTag);
        }
    }
}

// Ends the 3 s wait of the opening's start button and of the ending's home button alike.
void GameScene::setIsEdEnable(MenuItem* item) {
    if (item) item->setEnabled(true);
    _isButtonReady = true;
}

void GameScene::menuStartCallback(Ref* sender) {
    playEffect("minigame_assets/sound/game_base_5.mp3");
    if (!_openingLayer) return;
    // The button goes on the first tap, so a second tap during the fade can not start the game
    // twice.
    _openingLayer->removeChildByTag(kStartMenuTag);
    // The picture carries the default tag too, so the skeleton is told by its type.
    SkeletonAnimation* skeleton = nullptr;
    for (auto* child : _openingLayer->getChildren())
        if (child->getTag() == kOpeningSkeletonTag && !skeleton)
            skeleton = dynamic_cast<SkeletonAnimation*>(child);
    if (skeleton) {
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, "2", true);
        playEffect(_gameDir + "zubi_main.mp3");
    }
    auto* veil = blackLayer(0);
    addChild(veil, 99);
    // The fade takes 3 s for the Christmas keys and no time otherwise. startGame() lays its own
    // opaque veil before this one is removed, so the screen stays black through the change.
    veil->runAction(Sequence::create(FadeIn::create(isChristmasKey() ? 3.0f : 0.0f),
                                     CallFunc::create([this] { startGame(nullptr); }),
                                     CallFuncN::create([this](Node* n) { removeSprite(n); })));
    HostBridge::get()->stopMusicJni();
    AudioEngine::stopAll();
}

// --- start of play ---------------------------------------------------------------------------

void GameScene::startGame(Node*) {
    // The usual ending picture is decoded while the game is played, not when the ending is built.
    const std::string ending = _gameDir + "ed.jpg";
    // An ending picture that is already cached, for example on a replay, is not requested again.
    if (!TextureCache::getInstance()->getTextureForKey(ending))
        TextureCache::getInstance()->prefetch({ending});
    SimpleAudioEngine::getInstance()->playBackgroundMusic(
        isChristmasKey() ? _gameDir + "bgm_main.mp3" : "minigame_assets/sound/play0.mp3", true);
    _optionMenu->setEnabled(true);

    // The signs 3, 2 and 1 appear at 0.5, 1.5 and 2.5 s, and the fourth picture at 3.5 s. That one
    // springs to its size in 0.5 s and stays 1.5 s, so the countdown is over 5.5 s after this
    // call.
    if (_isCountdown) {
        playEffect("minigame_assets/sound/game_base_1.mp3");
        Vec2 centre(_winW / 2, _winH / 2);
        for (int i = 0; i < 4; ++i) {
            char name[32];
            // The index i runs 0, 1, 2, 3 and gives the pictures 3, 2, 1 and 4.
            snprintf(name, sizeof name, "icon_start_%d.png", i < 3 ? 3 - i : 4);
            auto* sign = Sprite::createWithSpriteFrameName(name);
            if (!sign) continue;
            sign->setPosition(centre);
            sign->setOpacity(0);
            addChild(sign, kCountdownZ);
            if (i < 3) {
                float at = static_cast<float>(i) + 0.5f;
                sign->runAction(Sequence::create(DelayTime::create(at), ScaleTo::create(0, 2),
                                                 FadeIn::create(0), ScaleTo::create(1, 1),
                                                 RemoveSelf::create()));
                // Runs beside the sequence above with the same delay, so the sign fades out during
                // the second in which it shrinks from twice its size to its normal one.
                sign->runAction(Sequence::create(DelayTime::create(at), FadeOut::create(1)));
            } else {
                sign->runAction(
                    Sequence::create(DelayTime::create(3.5f), FadeIn::create(0),
                                     EaseElasticOut::create(ScaleTo::create(0.5f, 1.2f)),
                                     DelayTime::create(1.5f), RemoveSelf::create()));
            }
        }
    }

    auto* veil = blackLayer(255);
    addChild(veil, kVeilZ);
    veil->runAction(Sequence::create(FadeOut::create(3), RemoveSelf::create()));

    // The pointer must be null once play begins: menuResumeCallback() takes a set pointer to mean
    // that the opening is still on screen, and would leave the option button off.
    if (_openingLayer) {
        _openingLayer->removeFromParent();
        _openingLayer = nullptr;
    }
    // The game begins at once, under a veil that is still black and before the first countdown
    // sign shows. A game that wants to wait for the countdown has to time that itself.
    gameBegin();
}

// --- narration chains ------------------------------------------------------------------------

void GameScene::startNarration() {
    playNarration("op");
}

// Builds the file names of a narration and plays them as one chain. An opening count of 3 gives
// narr_op.mp3, narr_op_2.mp3 and narr_op_3.mp3. Any kind other than "op" is taken as the ending.
// With the sound off it returns before a chain exists, so finishPlayEffects() is not called for
// it.
void GameScene::playNarration(const std::string& kind) {
    if (!Util::getInstance()->soundOn) return;
    auto& chain = NarrationChain::get();
    chain.narrIdx = 0;
    chain.narrCnt = 1;
    bool opening = kind == "op";
    std::string word = opening ? "op" : "ed";
    int count = opening ? _opNarrCount : _edNarrCount;
    // The count is clamped before the loop because it is used as an index into the chain's path
    // array.
    if (count > 1) chain.narrCnt = NarrationChain::clampCount(count, "playNarration");
    std::vector<std::string> paths;
    for (int i = 0; i < chain.narrCnt; ++i) {
        char suffix[16] = "";
        if (i > 0) snprintf(suffix, sizeof suffix, "_%d", i + 1);
        chain.narrPath[static_cast<size_t>(i)] = format("%snarr_%s%s.mp3", _gameDir, word, suffix);
        paths.push_back(chain.narrPath[static_cast<size_t>(i)]);
    }
    playEffects(paths, chain.narrCnt);
}

void GameScene::endingNarration() {
    // This ending has two files whose second name, narr_ed2.mp3, lacks the underscore that
    // playNarration() would put in, so they are listed by hand.
    if (UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03") ==
        "christmasZubi_EN") {
        // The sound switch silences narration here too, as it does for every other ending.
        if (!Util::getInstance()->soundOn) return;
        playEffects({_gameDir + "narr_ed.mp3", _gameDir + "narr_ed2.mp3"}, 2);
        return;
    }
    playNarration("ed");
}

// Copies the paths into the shared chain and starts with the first. The count is cut to what the
// chain can hold and then to the number of paths given: 3 asked with 2 paths plays 2. With nothing
// left to play it returns without calling finishPlayEffects().
void GameScene::playEffects(const std::vector<std::string>& paths, int count) {
    count = NarrationChain::clampCount(count, "playEffects");
    if (count > static_cast<int>(paths.size())) {
        log("playEffects: %d files asked, %zu given", count, paths.size());
        count = static_cast<int>(paths.size());
    }
    if (count <= 0) return;
    auto& chain = NarrationChain::get();
    for (int i = 0; i < count; ++i)
        chain.narrPath[static_cast<size_t>(i)] = paths[static_cast<size_t>(i)];
    playEffects2(paths, count, 0);
}

// The path list is not used here: playEffects() has put the paths into the chain before it calls.
// A new start takes a new generation number from the chain, and the later steps carry that number
// to show which chain they belong to.
void GameScene::playEffects2(const std::vector<std::string>&, int count, int index) {
    // stopEffects() leaves this flag set. The next start finds it, clears it and plays nothing,
    // which also catches a chain that playEffectsDelayed() still had waiting when the stop came.
    if (_isNarrationStopped) {
        _isNarrationStopped = false;
        return;
    }
    count = NarrationChain::clampCount(count, "playEffects2");
    if (count <= 0) return;
    if (index < 0 || index >= count) {
        log("playEffects2: file %d of a chain of %d does not exist", index, count);
        return;
    }
    auto& chain = NarrationChain::get();
    chain.narrIdx = index;
    chain.narrCnt = count;
    unsigned gen = chain.begin(this, count);
    playChainStep(gen, index);
}

// Plays one file and arranges for chainStepFinished() to follow, either from the audio engine's
// finish callback or, when the file does not play, from a timer on the next frame.
void GameScene::playChainStep(unsigned gen, int index) {
    auto& chain = NarrationChain::get();
    const std::string& path = chain.playing[static_cast<size_t>(index)];
    int id = AudioEngine::play2d(path, false, 1.0f);
    if (id != AudioEngine::INVALID_AUDIO_ID) {
        // The generation is tested before the scene is touched. By the time the file ends, the
        // chain may have been stopped or replaced or the scene destroyed, and the captured pointer
        // may be used only if the chain is still the same one.
        AudioEngine::setFinishCallback(id, [this, gen, index](int, const std::string&) {
            if (NarrationChain::get().isCurrent(gen)) chainStepFinished(gen, index);
        });
        return;
    }
    // A file that does not play counts as played, so a game waiting for the chain's end goes
    // on. The next step runs on the next frame, never inside the caller.
    log("narration %s does not play; going on without it", path.c_str());
    // This is a timer of the scene, so it waits while the pause box is open, as the sounds do.
    scheduleOnce(
        [this, gen, index](float) {
            if (NarrationChain::get().isCurrent(gen)) chainStepFinished(gen, index);
        },
        0, "narration_skip");
}

// Moves the chain on by one. In a chain of two, the end of file 0 gives next = 1 and plays it; the
// end of file 1 gives next = 2, which is past the last file, and the game is told.
void GameScene::chainStepFinished(unsigned gen, int index) {
    auto& chain = NarrationChain::get();
    int next = index + 1;
    chain.narrIdx = next;
    if (next < chain.narrCnt && next < static_cast<int>(chain.playing.size())) {
        playChainStep(gen, next);
        return;
    }
    // The owner is cleared before the game is told, because the game may start its next chain from
    // finishPlayEffects(), and clearing it afterwards would cut that new chain off.
    chain.owner = nullptr;  // the chain is over; nothing of it may call back again
    finishPlayEffects();
}

void GameScene::playEffectsDelayed(const std::vector<std::string>& paths, int count, float delay) {
    auto& chain = NarrationChain::get();
    // The count is limited to the paths at hand, so the copies below can not run past the list.
    // With none left the action still runs, and playEffects() then does nothing.
    int n = std::min(NarrationChain::clampCount(count, "playEffectsDelayed"),
                     static_cast<int>(paths.size()));
    for (int i = 0; i < n; ++i)
        chain.narrPath[static_cast<size_t>(i)] = paths[static_cast<size_t>(i)];
    // The chain keeps the paths it was given: another chain may fill narrPath meanwhile.
    std::vector<std::string> own(paths.begin(), paths.begin() + std::max(n, 0));
    // The delay is an action of the scene, so it waits while the pause box is open and is dropped
    // when exitGame() stops the scene's actions.
    runAction(Sequence::create(DelayTime::create(delay),
                               CallFunc::create([this, own, n] { playEffects(own, n); })));
}

// Ends the chain in three ways at once: the flag cancels the next start, stopAll() silences the
// file now playing, and forget() makes pending steps fail their generation test.
void GameScene::stopEffects() {
    _isNarrationStopped = true;
    AudioEngine::stopAll();
    // A step waiting to skip a file that did not play must not carry the chain on either.
    NarrationChain::get().forget(this);
}

// --- sounds and effects ----------------------------------------------------------------------

void GameScene::playEffect(const std::string& path) {
    SimpleAudioEngine::getInstance()->playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

void GameScene::playEffectDelayed(const std::string& path, float delay) {
    runAction(Sequence::create(DelayTime::create(delay),
                               CallFunc::create([this, path] { playEffect(path); })));
}

// Returns the id that stopEffectNew() needs. It may be INVALID_AUDIO_ID when the file does not
// play, and stopEffectNew() ignores that value.
int GameScene::playEffectNew(const std::string& path, bool loop) {
    return AudioEngine::play2d(path, loop, 1.0f);
}

void GameScene::stopEffectNew(int id) {
    if (id != AudioEngine::INVALID_AUDIO_ID) AudioEngine::stop(id);
}

// Goes further than its name says: after the effects it shuts down the simple audio engine as a
// whole, so the local pointer must not be used after end().
void GameScene::stopEffect() {
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    SimpleAudioEngine::end();
    HostBridge::get()->stopMusicJni();
}

void GameScene::showEffect(const Vec2& point) {
    auto* star = Sprite::create();
    star->setPosition(point);
    star->setScale(1.2f);
    addChild(star, 98);
    star->runAction(Sequence::create(
        Animate::create(AnimationCache::getInstance()->getAnimation("effect_anim")),
        RemoveSelf::create()));
}

// Works on the descendants at every depth and leaves the node's own opacity alone. A duration of 0
// or less sets the opacity at once; otherwise each descendant gets its own fade.
void GameScene::fadeAll(Node* node, bool fadeOut, float duration) {
    if (!node) return;
    uint8_t to = fadeOut ? 0 : 255;
    for (auto* child : node->getChildren()) {
        if (duration <= 0)
            child->setOpacity(to);
        else
            child->runAction(FadeTo::create(duration, to));
        fadeAll(child, fadeOut, duration);
    }
}

void GameScene::removeSprite(Node* node) {
    if (node) node->removeFromParent();
}

void GameScene::setVisibleCardLayer(bool visible) {
    if (_itemSlotLayer) _itemSlotLayer->setVisible(visible);
}

// Puts the new text in front of the ending text, so adding "A" and then "B" gives "BA" before the
// original. It must be called before initEndingScene(), which reads the text once for its label.
void GameScene::addEdText(const std::string& text) {
    _edText = text + _edText;
}

// --- won items -------------------------------------------------------------------------------

void GameScene::showGetItemPopup(SpriteFrame* frame, int n) {
    bool soundOn = Util::getInstance()->soundOn;
    if (soundOn) SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.5f);
    Vec2 centre(_winW / 2, _winH / 2);
    float scale = popupScale(_itemScaleType);
    // A number from 0 up is an item just won: it plays its card sound, gets a layer of its own and
    // then flies to a slot. A negative number comes from a tap in the ending's row, and only shows
    // the item in the shared popup layer.
    if (n >= 0) {
        char card[32];
        snprintf(card, sizeof card, "card_%d.mp3", n);
        playEffect(_gameDir + card);
        playEffect("minigame_assets/sound/game_base_3.mp3");
        // The layer belongs to this one popup and is removed by setItemAnimation(), so two items
        // won in quick succession do not disturb each other.
        auto* layer = Layer::create();
        addChild(layer, 100);
        if (auto* light = Sprite::createWithSpriteFrameName("light.png")) {
            light->setPosition(centre);
            light->runAction(RepeatForever::create(RotateBy::create(4, 360)));
            layer->addChild(light);
        }
        auto* item = frame ? Sprite::createWithSpriteFrame(frame) : Sprite::create();
        item->setPosition(centre);
        item->setScale(0);
        layer->addChild(item);
        item->runAction(
            Sequence::create(EaseElasticOut::create(ScaleTo::create(1, scale)),
                             CallFunc::create([this, item, n] { setItemAnimation(item, n); })));
        return;
    }
    playEffect("minigame_assets/sound/ui_base_4.mp3");
    if (!_popupItem || !_popupLayer) {
        log("showGetItemPopup: no popup layer (initOpeningScene was not called)");
        return;
    }
    // Tapping another item while the popup is up starts over. Without this stop, the earlier
    // sequence would reach endItemAnimation() and hide the popup too soon.
    _popupItem->stopAllActions();
    if (frame) _popupItem->setSpriteFrame(frame);
    _popupItem->setScale(0);
    _popupLayer->setVisible(true);
    Sprite* popup = _popupItem;
    // The popup springs open in 1 s and is held for 1 s more before endItemAnimation() hides it.
    _popupItem->runAction(
        Sequence::create(EaseElasticOut::create(ScaleTo::create(1, scale)), DelayTime::create(1),
                         CallFunc::create([this, popup] { endItemAnimation(popup); })));
}

// Hands the popup's picture over to the next free slot. A copy appears in the slot layer at the
// same place and size before the popup layer goes, so the item seems to fly straight from the
// popup.
void GameScene::setItemAnimation(Sprite* popupSprite, int n) {
    Node* slot = _itemSlotLayer ? _itemSlotLayer->getChildByTag(_wonItemCount) : nullptr;
    if (!slot) {
        // More items than slots: the child has seen the popup; there is nowhere to fly to.
        log("item %d won with no free item slot (%d slots, %d won)", n, _itemSlotCount,
            _wonItemCount);
        if (Node* layer = popupSprite->getParent()) layer->removeFromParent();
        return;
    }
    auto* copy = Sprite::createWithSpriteFrame(popupSprite->getSpriteFrame());
    if (!copy) copy = Sprite::create();
    copy->setPosition(popupSprite->getPosition());
    copy->setScale(popupSprite->getScale());
    // The tag is the base plus the slot's index, which keeps the copies apart from the slots in
    // the same layer and lets initEndingScene() find them again.
    _itemSlotLayer->addChild(copy, 1, kWonItemTagBase + _wonItemCount);
    // Scaling and moving are two actions run side by side, both over 1 s, so the copy reaches its
    // slot and its final size together.
    copy->runAction(EaseExponentialIn::create(ScaleTo::create(1, slotScale(_itemScaleType))));
    copy->runAction(EaseExponentialIn::create(MoveTo::create(1, slot->getPosition())));
    // The copy has taken the frame, position and scale by now. The popup sprite may be freed with
    // its layer, so it must not be read after this.
    if (Node* layer = popupSprite->getParent()) layer->removeFromParent();
    // Counted last, because the slot lookup and the copy's tag both use the number of items won
    // before this one.
    ++_wonItemCount;
}

void GameScene::endItemAnimation(Sprite*) {
    if (Util::getInstance()->soundOn)
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(0.8f);
    if (_popupLayer) _popupLayer->setVisible(false);
}

// --- ending ----------------------------------------------------------------------------------

void GameScene::initEndingScene(Node* endPicture, Node* replayPicture,
                                const std::string& replaySkeleton) {
    // Building the ending twice would stack two layers and two narrations. A replay with an
    // opening picture clears the flag again in initOpeningScene().
    if (_isEnding) {
        log("initEndingScene: the ending is already built");
        return;
    }
    _isEnding = true;
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    AudioEngine::stopAll();
    // The picture is in no scene yet and is needed only when the home button is pressed, so the
    // scene holds it until then. The new one is retained before the old one is released, and the
    // same picture passed again is not retained twice.
    if (replayPicture && replayPicture != _replayPicture) {
        replayPicture->retain();
        safeRelease(_replayPicture);
        _replayPicture = replayPicture;
    }

    // A game without an ending picture leaves at once, with no music, text or item row.
    if (!endPicture) {
        exitGame();
        return;
    }

    if (isChristmasKey()) {
        audio->playBackgroundMusic(_gameDir + "bgm_ed.mp3", true);
    } else {
        playEffect("minigame_assets/sound/game_base_4.mp3");
        audio->playBackgroundMusic("minigame_assets/sound/end.mp3", true);
    }
    // The narration starts after 1.5 s, half a second after the picture has finished fading in.
    runAction(
        Sequence::create(DelayTime::create(1.5f), CallFunc::create([this] { endingNarration(); })));
    _optionMenu->setEnabled(false);

    auto* ending = LayerColor::create(Color4B(0, 0, 0, 255));
    addChild(ending, 99, kEndingLayerTag);
    endPicture->setPosition(_winW / 2, _winH / 2);
    endPicture->setOpacity(0);
    endPicture->runAction(FadeIn::create(1));
    ending->addChild(endPicture);

    if (auto* label = makeStoryText(_edText)) {
        // With item slots the row stands at y 60, so the text is anchored by its lower edge at y
        // 120 and grows upwards, away from the row, however many lines it has.
        if (_itemSlotCount >= 1) {
            label->setAnchorPoint(Vec2(0.5f, 0));
            label->setPosition(_winW / 2, 120);
        } else {
            label->setPosition(_winW / 2, 80);
        }
        ending->addChild(label, 1, 2);
    }

    // The skeleton's name is copied into the callback, but the picture is read from the field when
    // the button is pressed.
    auto* home = MenuItem::create([this, replaySkeleton](Ref* sender) {
        menuEndCallback(sender, _replayPicture, replaySkeleton);
    });
    // The button covers only the middle half of each side, in a 1280 x 720 view x 320 to 960 and y
    // 180 to 540, so that it does not lie over the item row at the bottom.
    home->setContentSize(Size(_winW / 2, _winH / 2));
    home->setPosition(_winW / 2, _winH / 2);
    home->setEnabled(false);
    auto* homeMenu = Menu::create(home, nullptr);
    homeMenu->setPosition(0, 0);
    ending->addChild(homeMenu, 2);
    home->runAction(Sequence::create(DelayTime::create(3),
                                     CallFunc::create([this, home] { setIsEdEnable(home); })));

    auto* itemMenu = Menu::create();
    itemMenu->setPosition(0, 0);
    ending->addChild(itemMenu, 3, 0);
    auto* slots = Layer::create();
    ending->addChild(slots, 0, 1);

    int n = _itemSlotCount;
    float endScale = endingSlotScale(_itemScaleType);
    for (int i = 0; i < n; ++i) {
        // Centres the row, with 102 between neighbours. Three slots stand at -102, 0 and +102 from
        // the middle, two at -51 and +51.
        Vec2 at(
            design::kWidth / 2 + 51.0f * static_cast<float>(1 - n) + 102.0f * static_cast<float>(i),
            60);
        if (auto* slot = Sprite::createWithSpriteFrameName("item_slot.png")) {
            slot->setScale(1.4f);
            slot->setPosition(at);
            slots->addChild(slot);
        }
        // The items won are found by the tags that setItemAnimation() gave them. A slot whose item
        // was not won shows only its empty frame.
        auto* won = dynamic_cast<Sprite*>(_itemSlotLayer->getChildByTag(kWonItemTagBase + i));
        if (!won) continue;
        auto* normal = Sprite::createWithSpriteFrame(won->getSpriteFrame());
        auto* selected = Sprite::createWithSpriteFrame(won->getSpriteFrame());
        if (!normal || !selected) continue;
        auto* item = MenuItemSprite::create(normal, selected,
                                            [this](Ref* sender) { menuItemClickCallback(sender); });
        Size size = item->getContentSize();
        // The pressed picture is a tenth larger. Its anchor is put in the middle of the button so
        // that it grows evenly instead of to one side.
        selected->setAnchorPoint(Vec2(0.5f, 0.5f));
        selected->setPosition(size.width / 2, size.height / 2);
        selected->setScale(1.1f);
        item->setScale(endScale);
        item->setPosition(at);
        item->setTag(i);
        itemMenu->addChild(item);
        // The button replaces the small copy. Removing the copy also frees its tag, which a replay
        // in the same scene will use again.
        won->removeFromParent();
        float lead = 0.05f * static_cast<float>(i);
        // The items pulse one after another like a wave, each 0.05 s behind its neighbour. The
        // lead is taken off the closing pause, so each cycle lasts 2.6 s (lead + 0.3 + 0.3 + 2 -
        // lead) and the wave does not drift apart.
        item->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(lead), ScaleTo::create(0.3f, 1.3f * endScale),
                             ScaleTo::create(0.3f, endScale), DelayTime::create(2 - lead))));
    }
}

void GameScene::menuItemClickCallback(Ref* sender) {
    auto* item = dynamic_cast<MenuItemSprite*>(sender);
    if (!item) return;
    float endScale = endingSlotScale(_itemScaleType);
    if (Node* menu = item->getParent()) {
        // The first tap ends the pulsing of the whole row and puts the items back to their plain
        // size, since a pulse may be stopped halfway.
        for (auto* child : menu->getChildren()) {
            child->stopAllActions();
            child->setScale(endScale);
        }
    }
    auto* picture = dynamic_cast<Sprite*>(item->getNormalImage());
    // The item's index becomes a negative number, 0 to -1 and 2 to -3, which selects the shared
    // popup. The extra 1 matters for the first item: a plain minus would leave it at 0, and it
    // would be handled as a new win.
    showGetItemPopup(picture ? picture->getSpriteFrame() : nullptr, -(item->getTag() + 1));
}

void GameScene::menuEndCallback(Ref* sender, Node* replayPicture,
                                const std::string& replaySkeleton) {
    auto* audio = SimpleAudioEngine::getInstance();
    audio->stopAllEffects();
    audio->stopBackgroundMusic();
    AudioEngine::stopAll();
    // The order matters on a replay. The skeleton's name is a reference into the callback of the
    // home button, which goes with the ending layer, so the opening is built first. The scene's
    // hold on the picture is released last, when the opening layer already has it as a child.
    if (_isReplay) {
        initOpeningScene(replayPicture, replaySkeleton);
        removeChildByTag(kEndingLayerTag);
        safeRelease(_replayPicture);
        return;
    }
    // Turned off so that a second tap during the fade does not start another one.
    if (auto* item = dynamic_cast<MenuItem*>(sender)) item->setEnabled(false);
    fadeToBlackAndExit();
}

void GameScene::fadeToBlackAndExit() {
    // Set before the fade begins, so that the back key is ignored from here on.
    _isLeaving = true;
    auto* veil = blackLayer(0);
    addChild(veil, 99);
    veil->runAction(Sequence::create(FadeIn::create(1), CallFunc::create([this] { exitGame(); })));
}

void GameScene::exitGame() {
    _isLeaving = true;
    // Stops the actions of the scene and of three levels of nodes below it, so that their delayed
    // steps do not run while the app is shutting down. Deeper nodes are not reached.
    stopAllActions();
    for (auto* a : getChildren()) {
        a->stopAllActions();
        for (auto* b : a->getChildren()) {
            b->stopAllActions();
            for (auto* c : b->getChildren())
                c->stopAllActions();
        }
    }
    stopEffect();
    AudioEngine::stopAll();
    // The pause box may still be open, since its home button leads straight here, so the hold on
    // the sounds is lifted before the director ends.
    Util::getInstance()->soundsHeldByPause = false;
    Director::getInstance()->end();
}

void GameScene::menuExitCallback(Ref*) {
    exitGame();
}

// --- pause box -------------------------------------------------------------------------------

void GameScene::menuStopCallback(Ref*) {
    if (_isPaused) return;
    // A drag under way ends here as a cancel (its piece goes home); a paused listener would
    // never hear its end.
    Director::getInstance()->getEventDispatcher()->cancelAllTouches();
    // The first test of this method reads the flag, so a second press can not build a second box
    // or record the sleeping nodes again.
    _isPaused = true;
    _optionMenu->setEnabled(false);

    // Everything already on screen stops first; the box built after it stays live.
    AudioEngine::pauseAll();
    auto* audio = SimpleAudioEngine::getInstance();
    audio->pauseAllEffects();
    audio->pauseBackgroundMusic();
    Util::getInstance()->soundsHeldByPause = true;
    // The scene's own timers and delayed steps wait too (its key listener stays live).
    Director::getInstance()->getScheduler()->pauseTarget(this);
    Director::getInstance()->getActionManager()->pauseTarget(this);
    actionControl(this, true);

    // The field is set before the layer is added, because addChild() compares against it to tell
    // the box from other children.
    _pauseLayer = LayerColor::create(Color4B(0, 0, 0, 150));
    addChild(_pauseLayer, kPauseBoxZ);
    // addChild() skips this step for the box itself, so it is called by hand in case the game
    // already has a child at or above the box's z.
    keepPauseBoxOnTop();
    auto* box = Sprite::createWithSpriteFrameName("edit_box.png");
    if (!box) box = Sprite::create();
    box->setPosition(_winW / 2, _winH / 2);
    _pauseLayer->addChild(box);
    float h = box->getContentSize().height;

    auto* home = new MyMenuItem("home.png", [this](Ref* s) { menuExitCallback(s); });
    // These positions are in the box's own coordinates, counted from its lower left corner.
    home->setPosition(59.5f, h / 2);
    bool soundOn = Util::getInstance()->soundOn;
    auto* sound = new MyMenuItem(soundOn ? "edit_1.png" : "edit_1_1.png",
                                 [this](Ref* s) { menuSoundCallback(s); });
    sound->setPosition(150.5f, h / 2 - 11.5f);
    sound->setScale(1.3f);
    auto* cancel = new MyMenuItem("cancel.png", [this](Ref* s) { menuResumeCallback(s); });
    cancel->setPosition(243.5f, h / 2);
    // Kept so that the back key can close the box exactly as a press on this button does.
    _resumeItem = cancel;
    auto* menu = Menu::create(home, sound, cancel, nullptr);
    menu->setPosition(0, 0);
    box->addChild(menu);

    // Started after the sounds were paused; placed earlier, it would be held with them.
    playEffect("minigame_assets/sound/ui_base_10.mp3");
}

// Lifts the box above its highest sibling when needed. The search starts just below the box's
// usual z, so lower siblings leave it where it is, while one at z 500 moves the box to 501. At the
// largest int there is no room for one more, and adding 1 would overflow.
void GameScene::keepPauseBoxOnTop() {
    if (!_pauseLayer) return;
    int top = kPauseBoxZ - 1;
    for (Node* child : getChildren())
        if (child != _pauseLayer) top = std::max(top, child->getLocalZOrder());
    // Equal z draws in order of arrival, so a layer added later at the box's z would cover it.
    if (top >= _pauseLayer->getLocalZOrder())
        reorderChild(_pauseLayer, top == std::numeric_limits<int>::max() ? top : top + 1);
}

// A game can still add layers while the box is open. Checking after each child added here keeps
// them from covering it; with no box open the check returns at once.
void GameScene::addChild(Node* child, int localZOrder, int tag) {
    Node::addChild(child, localZOrder, tag);
    if (child != _pauseLayer) keepPauseBoxOnTop();
}

void GameScene::addChild(Node* child, int localZOrder, const std::string& name) {
    Node::addChild(child, localZOrder, name);
    if (child != _pauseLayer) keepPauseBoxOnTop();
}

void GameScene::menuSoundCallback(Ref* sender) {
    playEffect("minigame_assets/sound/ui_base_1.mp3");
    auto* util = Util::getInstance();
    const char* frame;
    // The test sees the state before the switch, so each branch picks the picture of the state it
    // changes to.
    if (util->soundOn) {
        util->setIsBackground(false);
        frame = "edit_1_1.png";
    } else {
        util->setIsBackground(true);
        frame = "edit_1.png";
    }
    if (auto* item = dynamic_cast<MenuItemSprite*>(sender)) {
        // Both pictures of the button are changed; otherwise the old state would show again while
        // the button is held down.
        for (Node* image : {item->getNormalImage(), item->getSelectedImage()})
            if (auto* sprite = dynamic_cast<Sprite*>(image)) sprite->setSpriteFrame(frame);
    }
}

// Undoes menuStopCallback(): sounds first, then the box, then the timers and actions of the scene
// and last the nodes below it. The back key calls it as well, with the stored cancel button as the
// sender.
void GameScene::menuResumeCallback(Ref* sender) {
    _isBackKeyPause = false;
    playEffect("minigame_assets/sound/ui_base_2.mp3");
    auto* audio = SimpleAudioEngine::getInstance();
    audio->resumeAllEffects();
    audio->resumeBackgroundMusic();
    AudioEngine::resumeAll();
    Util::getInstance()->soundsHeldByPause = false;
    _isPaused = false;
    // Under the opening or the ending the option button stays off, as it was before the box.
    _optionMenu->setEnabled(!_openingLayer && !_isEnding);

    // The box's layer is found by climbing from the button over its menu and the box picture. With
    // a null sender or a broken path the stored pointer is used.
    Node* layer = _pauseLayer;
    if (auto* item = dynamic_cast<Node*>(sender)) {
        Node* menu = item->getParent();
        Node* box = menu ? menu->getParent() : nullptr;
        if (box && box->getParent()) layer = box->getParent();
    }
    if (layer) layer->removeFromParentAndCleanup(true);
    _pauseLayer = nullptr;
    _resumeItem = nullptr;

    Director::getInstance()->getScheduler()->resumeTarget(this);
    Director::getInstance()->getActionManager()->resumeTarget(this);
    actionControl(this, false);
}

// Puts the descendants of a node to sleep or wakes them. Going to sleep, it notes for each
// descendant what was still running, and waking resumes only that, so a node that the game had
// paused itself stays paused. The node itself is left out; the pause box handles the scene
// separately.
void GameScene::actionControl(Node* node, bool pause) {
    if (!node) return;
    auto* director = Director::getInstance();
    auto* scheduler = director->getScheduler();
    auto* actions = director->getActionManager();
    auto* events = director->getEventDispatcher();
    if (!pause) {
        auto found = _slept.find(node);
        if (found == _slept.end()) return;
        for (const Slept& s : found->second) {
            if (s.schedule) scheduler->resumeTarget(s.node);
            if (s.actions) actions->resumeTarget(s.node);
            if (s.listeners) events->resumeEventListenersForTarget(s.node);
        }
        forgetSlept(node);
        return;
    }
    if (_slept.count(node)) return;  // already asleep from an earlier pause
    std::vector<Slept>& slept = _slept[node];
    std::function<void(Node*)> walk = [&](Node* parent) {
        for (auto* child : parent->getChildren()) {
            // Skips the box with everything in it, so its buttons keep working.
            if (child == _pauseLayer) continue;
            // A node whose actions were already paused but whose timers ran gets only its timers
            // paused here, and only those are resumed later.
            Slept s{child, !actions->isTargetPaused(child), !scheduler->isTargetPaused(child),
                    false};
            // A node paused as a whole by its game keeps its listeners paused too.
            s.listeners = s.actions && s.schedule;
            if (s.actions) actions->pauseTarget(child);
            if (s.schedule) scheduler->pauseTarget(child);
            if (s.listeners) events->pauseEventListenersForTarget(child);
            // The game may remove a node while it sleeps. The retain keeps the pointer valid until
            // forgetSlept() releases it after waking.
            child->retain();
            slept.push_back(s);
            walk(child);
        }
    };
    walk(node);
}

// Drops the record of a sleep and the holds on its nodes without waking them. Waking calls it
// after resuming the nodes, the destructor calls it alone, and a root with no record is ignored.
void GameScene::forgetSlept(Node* root) {
    auto found = _slept.find(root);
    if (found == _slept.end()) return;
    for (const Slept& s : found->second)
        s.node->release();
    _slept.erase(found);
}

// --- play touches ----------------------------------------------------------------------------

void GameScene::forwardTouch(PlayTouch kind, const Vec2& at) {
    // A cancel passes even when play is off, so a game can always put down a piece it is dragging;
    // other touches are dropped.
    if (kind != PlayTouch::kCancelled && !canPlay()) return;
    // playGame() is given only the kind of touch and finds the place in this field, so the field
    // must be set first.
    _touchLocation = at;
    playGame(kind);
}

// --- back key --------------------------------------------------------------------------------

void GameScene::onKeyReleased(KeyCode key, Event*) {
    if (key != KeyCode::KEY_BACK || _isLeaving) return;
    if (!_isEnding) {
        // During the opening and play the key works as a switch: it opens the pause box, and
        // pressed again it closes it. menuResumeCallback() clears the flag, also when the box is
        // closed by its own button.
        if (_isBackKeyPause) {
            menuResumeCallback(_resumeItem);
        } else {
            _isBackKeyPause = true;
            menuStopCallback(nullptr);
        }
        return;
    }
    // Under the ending the key does not open the box; it leaves, once _isButtonReady is set.
    if (_isButtonReady) fadeToBlackAndExit();
}

// --- sheets ----------------------------------------------------------------------------------

void GameScene::addGameSheet(const std::string& stem) const {
    // The stem "img" loads img.plist and img.png from the game's directory. init() must have set
    // that directory first.
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_gameDir + stem + ".plist",
                                                             _gameDir + stem + ".png");
}

}  // namespace pn
