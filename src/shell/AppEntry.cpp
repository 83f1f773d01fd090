/*
 * Prepares the director, the shared settings and the first scene at launch, and halts and restarts
 * frames and sound as the app leaves and returns. Launch decisions go into the Util singleton and
 * the user defaults, where LoadingScene picks them up, so they must be settled before that scene
 * is created.
 */
#include "shell/AppEntry.h"

#include <algorithm>
#include <string>

#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "shell/LoadingScene.h"
#include "common/Util.h"

namespace pn {

void AppEntry::setScreenSize(int pixelsWide, int pixelsHigh) {
    auto* director = Director::getInstance();
    director->setFrameSize(static_cast<float>(pixelsWide), static_cast<float>(pixelsHigh));
    director->setContentScaleFactor(1);
    // Text is rasterised for the denser axis of the stretch.
    director->setTextDensity(std::max(static_cast<float>(pixelsWide) / kDesignWidth,
                                      static_cast<float>(pixelsHigh) / kDesignHeight));
}

bool AppEntry::applicationDidFinishLaunching(bool hasView) {
    auto* director = Director::getInstance();
    if (!hasView) setScreenSize(kViewWidth, kViewHeight);
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight);
    director->setAnimationInterval(1.0 / 60);

    auto* ud = UserDefault::getInstance();
    auto* util = Util::getInstance();
    std::string key = ud->getStringForKey(keys::kGameKey, "christmasZubi");
    // Without this flag nothing needs downloading. With it, content counts as ready once
    // LoadingScene::onSuccess has stored true under its key.
    if (!ud->getBoolForKey(keys::kIsSever, false))
        util->contentReady = true;
    else
        util->contentReady = ud->getBoolForKey(key, false);
    log("%s", util->contentReady ? "down" : "no down");

    util->isEnglish = true;
    util->avatarName = ud->getStringForKey(keys::kAvatarName, "");
    log("avatar_name === %s", util->avatarName.c_str());

    // Every face path names an existing file after launch.
    auto* fu = FileUtils::getInstance();
    for (int i = 0; i < 5; ++i) {
        std::string path = ud->getStringForKey(keys::kFacePathKeys[i], keys::kFacePathDefaults[i]);
        // A saved path can outlive its file; the default at the same index then replaces it, in
        // the store as well.
        if (!fu->isFileExist(path)) path = keys::kFacePathDefaults[i];
        ud->setStringForKey(keys::kFacePathKeys[i], path);
    }
    ud->flush();

    director->runWithScene(LoadingScene::createScene());
    return true;
}

void AppEntry::applicationDidEnterBackground() {
    auto* director = Director::getInstance();
    director->pause();
    director->stopAnimation();
    auto* audio = SimpleAudioEngine::getInstance();
    audio->pauseBackgroundMusic();
    // A loop playing on behind the home screen would be heard; a one-shot effect is short.
    audio->pauseLoopingEffects();
    AudioEngine::pauseAll();
}

void AppEntry::applicationWillEnterForeground() {
    auto* director = Director::getInstance();
    director->resume();
    director->startAnimation();
    // While this is set, audio paused on the way out stays paused, although frames run again.
    if (Util::getInstance()->soundsHeldByPause) return;
    auto* audio = SimpleAudioEngine::getInstance();
    audio->resumeBackgroundMusic();
    audio->resumeLoopingEffects();
    AudioEngine::resumeAll();
}

}  // namespace pn
