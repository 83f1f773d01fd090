// Test-only native methods of com.playnest.hosttest.PrincessDriver, built into one library with
// the bridge and the content library, as an app's native library is: the princess scene runs in
// the JVM and the host's video end reaches it through the real native entry.
#include <jni.h>

#include <string>

#include "core/Director.h"
#include "core/Scene.h"
#include "games/GameFimmaPrincess.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"

using namespace pn;

namespace {

std::string str(JNIEnv* env, jstring s) {
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out = chars ? chars : "";
    if (chars) env->ReleaseStringUTFChars(s, chars);
    return out;
}

// The veil the scene lays over itself when the video has ended.
constexpr int kEndVeilZ = 99999;

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_playnest_hosttest_PrincessDriver_start(JNIEnv* env, jclass,
                                                                       jstring demo,
                                                                       jstring writable) {
    const std::string root = str(env, demo) + "/";
    auto* files = FileUtils::getInstance();
    files->setDefaultResourceRoot(root);
    files->setWritablePath(str(env, writable));
    files->addSearchPath(root);
    files->addSearchPath(root + "minigame_assets/");
    UserDefault::getInstance()->setStorePath(str(env, writable) + "/UserDefault.xml");
    UserDefault::getInstance()->setStringForKey("gameKey", "FimmaPrincess");
    Director::getInstance()->runWithScene(GameFimmaPrincess::createScene());
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_PrincessDriver_runFrames(JNIEnv*, jclass,
                                                                           jint n) {
    for (int i = 0; i < n; ++i)
        Director::getInstance()->mainLoop(1.0f / 60.0f);
}

JNIEXPORT jint JNICALL Java_com_playnest_hosttest_PrincessDriver_step(JNIEnv*, jclass) {
    GameFimmaPrincess* game = GameFimmaPrincess::current();
    return game ? game->state().step : -1;
}

// Picks the title figure of `letter` (a to f) with a tap of the first finger.
JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_PrincessDriver_pick(JNIEnv*, jclass,
                                                                          jchar letter) {
    GameFimmaPrincess* game = GameFimmaPrincess::current();
    if (!game) return JNI_FALSE;
    for (SkeletonAnimation* figure : game->state().skeletons) {
        if (figure->getName() != std::string("op_") + static_cast<char>(letter)) continue;
        figure->update(0);
        const Rect box = figure->getBoundingBox();
        const Vec2 at =
            figure->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
        auto* events = Director::getInstance()->getEventDispatcher();
        events->touchBegan(0, at);
        events->touchEnded(0, at);
        return JNI_TRUE;
    }
    return JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_PrincessDriver_endVeilShown(JNIEnv*, jclass) {
    GameFimmaPrincess* game = GameFimmaPrincess::current();
    if (!game) return JNI_FALSE;
    for (Node* child : game->getChildren())
        if (child->getLocalZOrder() == kEndVeilZ) return JNI_TRUE;
    return JNI_FALSE;
}

// Replaces the princess scene by an empty one and lets the old one go.
JNIEXPORT void JNICALL Java_com_playnest_hosttest_PrincessDriver_leaveScene(JNIEnv*, jclass) {
    Director::getInstance()->replaceScene(Scene::create());
    for (int i = 0; i < 3; ++i)
        Director::getInstance()->mainLoop(1.0f / 60.0f);
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_PrincessDriver_pauseDirector(JNIEnv*, jclass) {
    Director::getInstance()->pause();
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_PrincessDriver_directorPaused(JNIEnv*,
                                                                                    jclass) {
    return Director::getInstance()->isPaused() ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
