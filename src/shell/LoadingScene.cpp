/*
 * Takes the player from launch to the scene of the stored content key. Ready content is routed on
 * the next frame; otherwise the layer builds a loading screen and starts a MyDownloader with
 * itself as delegate. Progress, error and success come back as main-thread calls: success records
 * the content as present and routes on, while an error leaves a message and lets the back key
 * quit. The downloader and the text table belong to the layer and are given up on each of these
 * ways out.
 */
#include "shell/LoadingScene.h"

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "base/RefContainers.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "nodes/Animation.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureDecode.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "shell/ContentRouter.h"
#include "common/Util.h"

namespace pn {

Scene* LoadingScene::createScene() {
    auto* scene = Scene::create();
    if (auto* layer = LoadingScene::create()) scene->addChild(layer);
    return scene;
}

// Deleting the downloader cancels its job, so calls still queued for this layer are dropped
// instead of reaching a destroyed delegate.
LoadingScene::~LoadingScene() {
    destroyDownloader();
    releaseTexts();
}

bool LoadingScene::init() {
    if (!Layer::init()) return false;
    backAllowed = false;
    contentKey = UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03");
    if (Util::getInstance()->contentReady) {
        // Route on the next frame; nothing is drawn. The routed scene's pictures are decoded on
        // the workers while its fade runs: have them ready before that frame.
        decodepool::start();
        runAction(Sequence::create(CallFunc::create([this] { nextScene(); })));
        return true;
    }
    buildLoadingScreen();
    return true;
}

void LoadingScene::buildLoadingScreen() {
    auto* keyboard = EventListenerKeyboard::create();
    keyboard->onKeyReleased = [this](KeyCode key, Event*) {
        if (key != KeyCode::KEY_BACK) return;
        // A child who gives up on a download leaves as after an error; the partial stays for
        // the next start.
        if (downloader) {
            log("download stopped by the back key");
            destroyDownloader();
            releaseTexts();
            backAllowed = true;
        }
        // Before an error or a stopped download the flag is false, so after a success the key does
        // nothing while the next scene fades in.
        if (backAllowed) Director::getInstance()->end();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keyboard,
                                                                                          this);

    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("minigame_assets/img_loading.plist",
                                                             "minigame_assets/img_loading.png");
    texts = readTextTable("minigame_assets/strings_loading.xml");
    // Keeps the table for the later status texts; releaseTexts gives this reference back.
    texts->retain();

    Size visible = Director::getInstance()->getVisibleSize();
    if (auto* back = Sprite::create("minigame_assets/load_back.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        addChild(back);
    }

    std::vector<SpriteFrame*> frames;
    // A frame missing from the sheet is left out and the animation runs with the others. With all
    // three, one pass takes 3 x 0.2 = 0.6 seconds.
    for (const char* name : {"load_1.png", "load_2.png", "load_3.png"})
        if (auto* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
            frames.push_back(f);
    auto* anim = Animation::createWithSpriteFrames(frames, 0.2f, -1);
    AnimationCache::getInstance()->addAnimation(anim, "load_anim");

    bool english = Util::getInstance()->isEnglish;
    statusLabel =
        Label::createWithTTF(english ? "Downloading..." : texts->get("loading"),
                             "minigame_assets/myfont.ttf", 42, Size::ZERO, TextHAlignment::CENTER);
    if (statusLabel) {
        statusLabel->setPosition(visible.width / 2, visible.height / 2 - 75);
        statusLabel->setTextColor(Color4B(0, 0, 0, 255));
        addChild(statusLabel);
    }

    auto* character = Sprite::create();
    character->setPosition(508, 375);
    addChild(character);
    character->runAction(Animate::create(anim));
    // Both jumps have zero displacement, so the figure dips, rises and ends each two-second round
    // where it began, without drifting.
    character->runAction(RepeatForever::create(Sequence::create(
        JumpBy::create(1, Vec2::ZERO, -5, 1), JumpBy::create(1, Vec2::ZERO, 5, 1))));

    if (auto* bar = Sprite::createWithSpriteFrameName("load_bar.png")) {
        progressBar = ProgressTimer::create(bar);
        progressBar->setType(ProgressTimer::Type::BAR);
        // The midpoint at the left edge and a change rate on x alone make the bar grow from left
        // to right at full height.
        progressBar->setMidpoint(Vec2(0, 0));
        progressBar->setBarChangeRate(Vec2(1, 0));
        progressBar->setPosition(508, 174);
        progressBar->setPercentage(0);
        addChild(progressBar);
    }

    std::string url = router::packageUrl(contentKey, english);
    log("downPath === %s", url.c_str());
    // Started last, when the label and the bar that the callbacks update are in place.
    download(url, FileUtils::getInstance()->getWritablePath());
}

void LoadingScene::download(const std::string& url, const std::string& directory) {
    destroyDownloader();
    downloader = new MyDownloader(url, directory);
    // The delegate must be set before the start, because download() copies it into the fresh job
    // it creates.
    downloader->setDelegate(this);
    downloader->download();
}

void LoadingScene::destroyDownloader() {
    delete downloader;
    // The back key handler takes a non-null pointer to mean a running download, and a later call
    // then deletes null, which does nothing.
    downloader = nullptr;
}

void LoadingScene::releaseTexts() {
    safeRelease(texts);
}

void LoadingScene::onProgress(int percent) {
    if (progressBar) progressBar->setPercentage(static_cast<float>(percent));
}

void LoadingScene::onError(MyDownloader::ErrorCode code) {
    // Deleting the downloader inside its own callback works because the queued call holds a
    // reference to the job.
    destroyDownloader();
    bool english = Util::getInstance()->isEnglish;
    std::string text;
    // Network failures have their own text; CreateFile and Uncompress share the file message.
    if (code == MyDownloader::Network)
        text = english ? "Disconnected" : (texts ? texts->get("failed_network") : "");
    else
        text = english ? "Can't access to file" : (texts ? texts->get("failed_file") : "");
    if (statusLabel) statusLabel->setString(text);
    releaseTexts();
    backAllowed = true;
}

void LoadingScene::onSuccess() {
    destroyDownloader();
    auto* ud = UserDefault::getInstance();
    // One finished quiz download marks eight keys, "BobuQuiz_01" to "BobuQuiz_08", so none of them
    // is fetched again.
    if (contentKey.find("BobuQuiz") != std::string::npos) {
        for (int i = 1; i <= 8; ++i) {
            char key[32];
            snprintf(key, sizeof key, "BobuQuiz_%02d", i);
            ud->setBoolForKey(key, true);
        }
    }
    // AppEntry reads this flag at the next launch to set contentReady; it is flushed before the
    // scene changes.
    ud->setBoolForKey(contentKey, true);
    ud->flush();
    bool english = Util::getInstance()->isEnglish;
    if (statusLabel)
        statusLabel->setString(english ? "Complete" : (texts ? texts->get("complete") : ""));
    releaseTexts();
    nextScene();
}

void LoadingScene::nextScene() {
    log("gameKey === %s", contentKey.c_str());
    router::Route route = router::routeFor(contentKey);
    // With no scene for the key, createScene has logged it and the current scene stays.
    if (Scene* target = router::createScene(contentKey))
        Director::getInstance()->replaceScene(TransitionFade::create(route.fadeSeconds, target));
    // Comes after the target is created, so these zero volumes override any set during its
    // creation.
    if (!Util::getInstance()->soundOn) {
        auto* audio = SimpleAudioEngine::getInstance();
        audio->setBackgroundMusicVolume(0);
        audio->setEffectsVolume(0);
        auto* ud = UserDefault::getInstance();
        ud->setBoolForKey(keys::kIsBackSound, false);
        ud->flush();
    }
}

}  // namespace pn
