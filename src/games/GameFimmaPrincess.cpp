/*
 * Drives the scene as a chain of steps held in _s.step. makeBg builds a step's picture, figures
 * and sound in that step's own layer, and callBackWithNo empties the old layer before it goes on
 * or returns to the title. Each step is left by a different event: a released touch on the title,
 * the host's video end, the end of the narration, or a menu item. pick stores _s.selected, and the
 * later steps build their file names from it through key() and keyed(), so it has to be set before
 * they run.
 */
#include "games/GameFimmaPrincess.h"

#include <rapidjson/document.h>

#include <cstdio>

#include "audio/AudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "framework/PlayKit.h"
#include "widgets/MyMenuItem.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Does not own the scene. The video-end handler reads it at the moment of the call instead of
// holding a scene pointer of its own, so the destructor can cut the link.
GameFimmaPrincess* gameFimmaPrincess = nullptr;

// Title figures a to f, from the top of the screen; a is decoration, b to f are the characters.
const Vec2 kTitleFigures[] = {{531, 210}, {266, 182}, {800, 133},
                              {670, 400}, {900, 430}, {301, 464}};

struct CharacterRow {
    const char* key;
    Vec2 scene1, scene2;  // from the top of the screen
};
// Row order is fixed by the title: row i belongs to the figure with tag i + 1, so figure b is zubi
// and figure f is dalidali. Reordering the rows means reordering the title figures too.
const CharacterRow kCharacterRows[GameFimmaPrincess::kCharacters] = {
    {"zubi", {512, 313}, {512, 240}},
    {"kitoki", {289, 221}, {748, 271}},
    {"tusko", {513, 274}, {501, 225}},
    {"wabo", {513, 280}, {529, 289}},
    {"dalidali", {485, 298}, {428, 259}}};

const Vec2 kTuskoProp(512, 470);
const Vec2 kGoodItem(352, 524), kBadItem(675, 524);
// Seconds. endVideo waits the same 2 s as a plain number before it turns touch on, so change both
// together.
constexpr float kStepFade = 2;

constexpr const char* kVoiceDir = "minigame_assets/sound/character/";

}  // namespace

GameFimmaPrincessInfo* GameFimmaPrincessInfo::create(const std::string& key,
                                                     std::vector<Vec2> scene1,
                                                     std::vector<Vec2> scene2) {
    // The new object is autoreleased, so whoever wants to keep it has to hold a reference, as the
    // characters list does.
    auto* info = new GameFimmaPrincessInfo();
    info->key = key;
    info->scene1Places = std::move(scene1);
    info->scene2Places = std::move(scene2);
    info->autorelease();
    return info;
}

// --- set-up ------------------------------------------------------------------------------------

Scene* GameFimmaPrincess::createScene() {
    return sceneOf<GameFimmaPrincess>();
}

GameFimmaPrincess* GameFimmaPrincess::current() {
    return gameFimmaPrincess;
}

// If a newer scene has been initialised in the meantime, the pointer and the handler belong to
// that one and must stay as they are.
GameFimmaPrincess::~GameFimmaPrincess() {
    // A video that ends after the scene has gone reaches nobody.
    if (gameFimmaPrincess == this) {
        gameFimmaPrincess = nullptr;
        HostBridge::setEndVideoHandler(nullptr);
    }
}

bool GameFimmaPrincess::init() {
    // Touch stays off until gameBegin has built the title.
    setPlayEnable(false);
    if (!initFrame("FimmaPrincess_EN")) return false;
    Clock::seedRandom();
    // Claims a touch on the title only; the first scene lets its taps through.
    kit::listenForPlay(this, {.swallow = true, .touchEffect = false, .claimed = [this] {
                                  return canPlay() && _s.step == kTitle;
                              }});
    // Set after initFrame has succeeded, so a scene that fails there never takes over the video
    // end from a living one.
    gameFimmaPrincess = this;
    HostBridge::setEndVideoHandler([] {
        if (gameFimmaPrincess) gameFimmaPrincess->endVideo();
    });
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

// Has to run before makeBg, which draws into the layers made here, and before pick, which selects
// from the list filled here.
void GameFimmaPrincess::addInfo() {
    addGameSheet("data_item");
    for (int i = 0; i < kStepLayers; ++i) {
        _s.stepLayers[i] = Layer::create();
        // Step 0 gets z 4, step 1 gets z 3 and so on down to 0, so an earlier step lies above a
        // later one.
        addChild(_s.stepLayers[i], 4 - i);
    }
    for (const CharacterRow& row : kCharacterRows)
        _s.characters.pushBack(
            GameFimmaPrincessInfo::create(row.key, {kit::fromTop(row.scene1.x, row.scene1.y)},
                                          {kit::fromTop(row.scene2.x, row.scene2.y)}));
}

// initGame comes first because it sets _s.step, from which stepPicture takes the layer for the
// title picture.
void GameFimmaPrincess::gameBegin() {
    initGame();
    makeBg(kTitle);
    playEffectsDelayed({_gameDir + "narr_main.mp3"}, 1, 2);
    setPlayEnable(true);
}

void GameFimmaPrincess::initGame() {
    _s.step = kTitle;
    _s.selected = -1;
    _s.waitingForVideo = false;
}

// Needs _s.selected between 0 and 4. The -1 that initGame stores would become a huge index in the
// cast, so nothing may ask for the key before the first pick.
const std::string& GameFimmaPrincess::key() const {
    return _s.characters.at(static_cast<size_t>(_s.selected))->key;
}

// The key need not be in the character list: "wumba" is passed as well, for the second voice heard
// with zubi. voice("zubi", "yaho") ends in "zubi_yaho.mp3".
std::string GameFimmaPrincess::voice(const std::string& key, const std::string& what) {
    return kVoiceDir + (key == "dalidali" ? std::string("dalidalie") : key) + "_" + what + ".mp3";
}

// The game directory's file of the selected character: format holds %s for the key and may hold
// %c for a letter.
std::string GameFimmaPrincess::keyed(const char* format, char letter) const {
    // With tusko selected, "narr_%s_1.mp3" becomes "narr_tusko_1.mp3". The letter is passed every
    // time and ignored when the format has no %c, but %s must come first. Names longer than 127
    // characters are cut off.
    char name[128];
    snprintf(name, sizeof name, format, key().c_str(), letter);
    return _gameDir + name;
}

// The anchor at the lower left corner puts the picture's origin on the layer's, so positions of
// its children can be given in screen points.
Sprite* GameFimmaPrincess::stepPicture(const std::string& file) {
    Sprite* picture = kit::pictureOrEmpty(file);
    picture->setAnchorPoint(Vec2(0, 0));
    _s.stepLayers[_s.step]->addChild(picture);
    return picture;
}

// The caller sets _s.step to the same value first and empties the layer being left; this method
// only adds. Sounds are stopped before new narration starts, otherwise the stop would silence that
// too.
void GameFimmaPrincess::makeBg(int step) {
    switch (step) {
        case kTitle: {
            _s.skeletons.clear();
            // hovered is an index into skeletons, so it must not outlive the list just cleared.
            _s.hovered = -1;
            AudioEngine::stopAll();
            Sprite* picture = stepPicture(_gameDir + "op_back.jpg");
            for (int i = 0; i < 6; ++i) {
                char stem[64];
                snprintf(stem, sizeof stem, "%sop_%c", _gameDir.c_str(), 'a' + i);
                auto* figure = SkeletonAnimation::createWithJsonFile(
                    std::string(stem) + ".json", std::string(stem) + ".atlas", 1);
                if (!figure) continue;  // logged; the others keep their letters
                // The tag records the letter, because the list index shifts when a figure fails to
                // load. Without c, figure d sits at index 2 but keeps tag 3, and pick still finds
                // character 2, tusko.
                figure->setTag(i);
                figure->setPosition(kit::fromTop(kTitleFigures[i].x, kTitleFigures[i].y));
                figure->setName(std::string("op_") + static_cast<char>('a' + i));  // for scripts
                figure->setAnimation(0, "1", true);
                picture->addChild(figure);
                _s.skeletons.pushBack(figure);
            }
            break;
        }
        case kVideo:
            AudioEngine::stopAll();
            // Set before the host is called, so that an end reported during the call itself would
            // still be accepted.
            _s.waitingForVideo = true;
            HostBridge::get()->makeVideoView(key());
            break;
        case kFirstScene: {
            // -1 means no sound to stop. Ids from an earlier visit are dropped here, so the next
            // tap does not try to stop them.
            _s.smileSound = _s.extraSmileSound = -1;
            _s.skeletons.clear();
            AudioEngine::stopAll();
            playEffectsDelayed({keyed("narr_%s_1.mp3")}, 1, 2);
            Sprite* picture = stepPicture(keyed("%s_1_back.jpg"));
            addFigures(picture, _s.characters.at(static_cast<size_t>(_s.selected))->scene1Places,
                       1);
            if (key() == "tusko") {
                Sprite* prop = kit::frameOrEmpty("tusko_1_b.png");
                prop->setPosition(kit::fromTop(kTuskoProp.x, kTuskoProp.y));
                picture->addChild(prop);
            }
            auto* label =
                Label::createWithTTF(caption(), kFont, 38, Size::ZERO, TextHAlignment::CENTER);
            if (label) {
                label->setTextColor(Color4B::WHITE);
                label->enableOutline(Color4B::BLACK, 5);
                label->enableShadow(Color4B::BLACK, Size(0, -3), 1);
                label->setPosition(_winW / 2, 80);
                picture->addChild(label, 1);
            }
            break;
        }
        case kChoice: {
            _s.skeletons.clear();
            AudioEngine::stopAll();
            playEffectsDelayed({keyed("narr_%s_2.mp3")}, 1, 2);
            Sprite* picture = stepPicture(keyed("%s_2_back.jpg"));
            addFigures(picture, _s.characters.at(static_cast<size_t>(_s.selected))->scene2Places,
                       2);
            auto* good = new MyMenuItem("good_item.png", [this](Ref* r) { goodMenuCallBack(r); });
            good->setPosition(kit::fromTop(kGoodItem.x, kGoodItem.y));
            good->setTag(kGood);
            auto* bad = new MyMenuItem("bad_item.png", [this](Ref* r) { goodMenuCallBack(r); });
            bad->setPosition(kit::fromTop(kBadItem.x, kBadItem.y));
            bad->setTag(kBad);
            _s.choiceMenu = Menu::create(good, bad);
            // With the menu at the origin, the two item positions count from the picture's corner.
            _s.choiceMenu->setPosition(0, 0);
            picture->addChild(_s.choiceMenu);
            break;
        }
        default:
            break;
    }
}

// The figures of scene 1 or 2, one per place (letters a, b, ...), looping "1".
void GameFimmaPrincess::addFigures(Node* picture, const std::vector<Vec2>& places, int scene) {
    for (size_t n = 0; n < places.size(); ++n) {
        char format[32];
        // The name is formatted twice: for scene 1 this yields "%s_1_%c", which keyed then turns
        // into "zubi_1_a" for the first place of zubi.
        snprintf(format, sizeof format, "%%s_%d_%%c", scene);
        const std::string stem = keyed(format, static_cast<char>('a' + n));
        auto* figure = SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
        if (!figure) continue;
        figure->setPosition(places[n]);
        figure->setName(key());  // for scripts
        figure->setAnimation(0, "1", true);
        picture->addChild(figure);
        _s.skeletons.pushBack(figure);
        if (scene != 1) continue;
        // The looping "1" on track 0 also completes, once per round, so the listener reacts to
        // track 1 alone, where tapFigure plays "2". The setup pose undoes whatever "2" left moved
        // before the loop starts again.
        figure->setCompleteListener([figure](TrackEntry* entry) {
            if (entry->getTrackIndex() != 1) return;
            figure->setToSetupPose();
            figure->clearTracks();
            figure->setAnimation(0, "1", true);
        });
    }
}

// The caption of the first scene: the member "<key>_narr" of strings.json.
std::string GameFimmaPrincess::caption() const {
    // Gives an empty caption when the file is missing or broken, or the member is absent or not a
    // string. The order of the tests matters: members may be looked up only after the document is
    // known to be an object.
    const std::string json = FileUtils::getInstance()->getStringFromFile(_gameDir + "strings.json");
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    const std::string member = key() + "_narr";
    if (json.empty() || doc.HasParseError() || !doc.IsObject() || !doc.HasMember(member.c_str()) ||
        !doc[member.c_str()].IsString())
        return "";
    return doc[member.c_str()].GetString();
}

// --- the title: hover and pick -----------------------------------------------------------------

void GameFimmaPrincess::playGame(PlayTouch kind) {
    // The first scene reacts to the press alone, while the title follows the whole touch. In the
    // video and choice steps touches end here; the choice is made through its menu.
    const Vec2 at = touchLocation();
    if (_s.step == kFirstScene) {
        if (kind == PlayTouch::kBegan) tapFigure(at);
        return;
    }
    if (_s.step != kTitle) return;
    switch (kind) {
        case PlayTouch::kBegan:
        case PlayTouch::kMoved:
            hover(at);
            break;
        case PlayTouch::kEnded:
            pick();
            break;
        case PlayTouch::kCancelled:  // a missed release: the hover drops
            if (_s.hovered >= 0) _s.skeletons.at(static_cast<size_t>(_s.hovered))->setScale(1);
            _s.hovered = -1;
            break;
    }
}

// At most one figure is enlarged. While one is, only that one is tested; when the finger leaves
// it, it shrinks, and a neighbour is looked for on the next touch event. Where figures overlap,
// the earlier one in the list wins.
void GameFimmaPrincess::hover(const Vec2& at) {
    auto contains = [&at](SkeletonAnimation* figure) {
        // A zero-length update brings the pose up to date without advancing the animation. The box
        // is in the parent's coordinates, so the touch point is converted to them too.
        figure->update(0);
        return figure->getBoundingBox().containsPoint(figure->getParent()->convertToNodeSpace(at));
    };
    if (_s.hovered < 0) {
        for (size_t i = 0; i < _s.skeletons.size(); ++i) {
            // Figure a (tag 0) is decoration and never reacts.
            if (_s.skeletons.at(i)->getTag() == 0 || !contains(_s.skeletons.at(i))) continue;
            _s.hovered = static_cast<int>(i);
            _s.skeletons.at(i)->setScale(kHoverScale);
            return;
        }
        return;
    }
    SkeletonAnimation* figure = _s.skeletons.at(static_cast<size_t>(_s.hovered));
    if (contains(figure)) return;
    figure->setScale(1);
    _s.hovered = -1;
}

// A release away from the figures does nothing. Otherwise touch goes off at once, so a second
// release cannot start another pick during the 2 s before the video.
void GameFimmaPrincess::pick() {
    if (_s.hovered < 0) return;
    SkeletonAnimation* figure = _s.skeletons.at(static_cast<size_t>(_s.hovered));
    figure->setAnimation(0, "2", true);
    setPlayEnable(false);
    // Must precede the calls below, which read the key through it. Figure d has tag 3 and gives 2,
    // tusko.
    _s.selected = figure->getTag() - 1;  // figures b to f are characters 0 to 4
    if (key() == "zubi") playEffect(voice("wumba", "yaho"));
    playEffect(voice(key(), "yaho"));
    // The character's scenes and ending are decoded during the video, not as each is built.
    TextureCache::getInstance()->prefetch(
        {keyed("%s_1_back.jpg"), keyed("%s_2_back.jpg"), keyed("%s_ed.jpg")});
    kit::after(this, 2, [this] { callBackWithNo(kNextStep); });
}

// --- the video ---------------------------------------------------------------------------------

void GameFimmaPrincess::endVideo() {
    // Only the end of the video this scene asked for counts, and only once.
    if (!_s.waitingForVideo || _s.step != kVideo) {
        log("GameFimmaPrincess: a video end while no video plays; ignored");
        return;
    }
    _s.waitingForVideo = false;
    // Covers the whole scene for the second before the first scene is built; from then on the veil
    // of fadeFromBlack hides it.
    auto* veil = LayerColor::create(Color4B(0, 0, 0, 255), _winW, _winH);
    addChild(veil, 99999);
    veil->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
    // The step changes after 1 s and touch comes on after 3 s, just as the 2 s fade of the new
    // step ends.
    runAction(Sequence::create(
        DelayTime::create(1), CallFunc::create([this] { callBackWithNo(kNextStep); }),
        DelayTime::create(2), CallFunc::create([this] { callBackWithNo(kTouchOn); })));
}

// --- the first scene ---------------------------------------------------------------------------

void GameFimmaPrincess::tapFigure(const Vec2& at) {
    // Only the first figure hit in list order reacts. Its loop is cleared so that "2" plays alone
    // on track 1; the listener set in addFigures brings the loop back.
    for (SkeletonAnimation* figure : _s.skeletons) {
        figure->update(0);
        if (!figure->getBoundingBox().containsPoint(figure->getParent()->convertToNodeSpace(at)))
            continue;
        figure->setToSetupPose();
        figure->clearTracks();
        figure->setAnimation(1, "2", false);
        // Stops the laughs of the previous tap, so quick tapping does not pile them up.
        for (int* id : {&_s.smileSound, &_s.extraSmileSound}) {
            if (*id != -1) stopEffectNew(*id);
            *id = -1;
        }
        if (key() == "zubi") _s.extraSmileSound = playEffectNew(voice("wumba", "smile"), false);
        _s.smileSound = playEffectNew(voice(key(), "smile"), false);
        return;
    }
}

void GameFimmaPrincess::endingNarration() {
    // The character's closing line first; the frame's ending narration follows when it ends.
    _s.closingLine = true;
    playEffects({keyed("narr_%s_3.mp3")}, 1);
}

// Called for different narrations and sorts them by state. The flag is lowered before the frame's
// narration starts, so the end of that one is not taken for the closing line again; it then stops
// at the step test, as the title's narration does.
void GameFimmaPrincess::finishPlayEffects() {
    if (_s.closingLine) {
        _s.closingLine = false;
        GameScene::endingNarration();
        return;
    }
    // The first scene lasts until its narration has played (or failed to), plus 2 s.
    if (_s.step != kFirstScene) return;
    const int step = _s.step;
    // The step is tested again after the wait, since a late call in another step would skip that
    // step.
    kit::after(this, 2, [this, step] {
        if (_s.step == step) callBackWithNo(kNextStep);
    });
}

// --- the choice --------------------------------------------------------------------------------

void GameFimmaPrincess::goodMenuCallBack(Ref* item) {
    // Allows one choice per visit, so the two delayed outcomes below cannot both be started.
    _s.choiceMenu->setEnabled(false);
    const bool good = static_cast<Node*>(item)->getTag() == kGood;
    // The list is empty if the figure failed to load; the choice then works without an animation.
    SkeletonAnimation* figure = _s.skeletons.empty() ? nullptr : _s.skeletons.at(0);
    if (figure) figure->setAnimation(0, good ? "3" : "2", true);
    if (good) {
        kit::after(this, 3, [this] { endGame(); });
    } else {
        // The title comes back under a fade; nothing on it may be picked before the fade ends.
        setPlayEnable(false);
        kit::after(this, 2, [this] { callBackWithNo(kBackToTitle); });
    }
    playEffect(voice(key(), good ? "thanks" : "cry"));
}

// --- steps and call-back codes -----------------------------------------------------------------

void GameFimmaPrincess::fadeFromBlack(Node* layer, std::function<void()> then) {
    // The veil is a child of the step's layer, so emptying that layer early removes it as well,
    // and then is not called.
    auto* veil = LayerColor::create(Color4B(0, 0, 0, 255), _winW, _winH);
    layer->addChild(veil, 1000);
    veil->runAction(Sequence::create(FadeOut::create(kStepFade), CallFunc::create([then] {
                                         if (then) then();
                                     }),
                                     RemoveSelf::create()));
}

// In a normal round kNextStep arrives three times: from pick (0 to 1), from endVideo (1 to 2) and
// from finishPlayEffects (2 to 3).
void GameFimmaPrincess::callBackWithNo(int code) {
    switch (code) {
        case kNextStep:
            if (_s.step + 1 >= kStepLayers) return;
            // Uses the old step, so it has to come before the increment, while makeBg and the fade
            // need the new one.
            _s.stepLayers[_s.step]->removeAllChildren();
            if (_s.step == kChoice || _s.step == kFirstScene) _s.choiceMenu = nullptr;
            ++_s.step;
            makeBg(_s.step);
            fadeFromBlack(_s.stepLayers[_s.step], nullptr);
            break;
        case kBackToTitle:
            _s.stepLayers[_s.step]->removeAllChildren();
            // The menu went with the layer's children, so the plain pointer must not be kept.
            _s.choiceMenu = nullptr;
            _s.step = kTitle;
            makeBg(kTitle);
            // goodMenuCallBack turned touch off; it comes back when the fade is over, not when the
            // title is built.
            fadeFromBlack(_s.stepLayers[kTitle], [this] { callBackWithNo(kTouchOn); });
            break;
        case kTouchOn:
            setPlayEnable(true);
            break;
        default:
            break;
    }
}

void GameFimmaPrincess::endGame() {
    // Keeps a repeated call from starting the ending twice.
    if (isEnding()) return;
    AudioEngine::stopAll();
    addEdText(text(key()));
    initEndingScene(kit::pictureOrEmpty(keyed("%s_ed.jpg")), nullptr, "");
}

}  // namespace pn
