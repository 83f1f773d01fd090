// Test-only native methods of com.playnest.hosttest.BridgeDriver. This library links the bridge
// library and so drives the very engine (director, bridge) that the host loaded.
#include <jni.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Director.h"
#include "jni/JniHostBridge.h"
#include "platform/HostBridge.h"

using pn::HostBridge;

namespace {

// The bridge that was active before the first switch. It is borrowed, never deleted here.
HostBridge* gOriginal = nullptr;
// Owns the substitute bridge while HostBridge holds a plain pointer to it, so it may be freed only
// after another instance has been set.
std::unique_ptr<pn::JniHostBridge> gOther;
bool gLastDelivered = false;
int gEndVideos = 0;
bool gSawResumed = false;
bool gOnMainThread = false;
// The thread that last called runFrame, against which the video-end handler compares its own.
std::thread::id gFrameThread;
// Observer id, where zero means not registered yet.
int gObserver = 0;

// Java string to standard UTF-8 (GetStringUTFChars would give the JVM's modified form, which
// encodes characters outside the basic plane as two surrogates).
std::string str(JNIEnv* env, jstring s) {
    // A null Java string becomes an empty one, so callers need no check of their own.
    if (!s) return {};
    const jsize n = env->GetStringLength(s);
    std::u16string u(static_cast<size_t>(n), u'\0');
    env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(u.data()));
    std::string out;
    for (size_t i = 0; i < u.size(); ++i) {
        char32_t c = u[i];
        // Joins a high and a low surrogate into one code point; ++i consumes the low half. For
        // example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The bound on i + 1
        // keeps a high half at the end of the text from reading past it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 &&
            u[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (u[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: U+D55C becomes ED 95 9C.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Registers the delivery observer once, however many driver calls ask for it, and is called before
// the host call so that the first result is caught too.
void observe() {
    if (gObserver) return;
    gObserver =
        HostBridge::addCallObserver([](const pn::HostCall& c) { gLastDelivered = c.delivered; });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_useHostPackage(JNIEnv* env, jclass,
                                                                              jstring pkg) {
    // Saved on the first switch alone; saving again later would record the substitute as the
    // original.
    if (!gOriginal) gOriginal = HostBridge::get();
    std::string p = str(env, pkg);
    if (p.empty()) {
        // Restore first, then free: in the other order the shared pointer would briefly refer to a
        // destroyed bridge.
        HostBridge::setInstance(gOriginal);
        gOther.reset();
        return;
    }
    auto next = std::make_unique<pn::JniHostBridge>(nullptr, p);
    HostBridge::setInstance(next.get());
    // The move frees the previous substitute, which is no longer installed by now.
    gOther = std::move(next);
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_stopMusic(JNIEnv*, jclass) {
    observe();
    HostBridge::get()->stopMusicJni();
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_makeVideoView(JNIEnv* env, jclass,
                                                                             jstring path) {
    observe();
    HostBridge::get()->makeVideoView(str(env, path));
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_makeVideoViewFromNativeThread(
    JNIEnv* env, jclass, jstring path) {
    observe();
    // Converted on the calling thread because a JNIEnv is valid just for the thread it belongs to;
    // the new thread gets a plain string.
    std::string p = str(env, path);
    std::thread t([p] { HostBridge::get()->makeVideoView(p); });
    // Waiting here keeps the call synchronous, so lastDelivered can be asked as soon as this
    // returns.
    t.join();
}

JNIEXPORT void JNICALL
Java_com_playnest_hosttest_BridgeDriver_makeVideoViewBytes(JNIEnv* env, jclass, jbyteArray bytes) {
    observe();
    // Takes the bytes as they are, with no conversion, so a caller can pass sequences that str()
    // would not produce from a Java string.
    std::string raw(static_cast<size_t>(env->GetArrayLength(bytes)), '\0');
    env->GetByteArrayRegion(bytes, 0, env->GetArrayLength(bytes),
                            reinterpret_cast<jbyte*>(raw.data()));
    HostBridge::get()->makeVideoView(raw);
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_sendAnalastic(JNIEnv* env, jclass,
                                                                             jstring a, jstring b,
                                                                             jstring c) {
    observe();
    HostBridge::get()->sendAnalasticJni(str(env, a), str(env, b), str(env, c));
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_BridgeDriver_rawCall(
    JNIEnv* env, jclass, jstring cls, jstring method, jstring sig, jobjectArray args) {
    std::vector<std::string> a;
    for (jsize i = 0; i < env->GetArrayLength(args); ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(args, i));
        a.push_back(str(env, s));
        // Frees each element's local reference inside the loop; otherwise they would pile up until
        // the native method returns.
        env->DeleteLocalRef(s);
    }
    // The delivery result is returned directly, so this entry does not register the observer.
    return HostBridge::get()->call(str(env, cls), str(env, method), str(env, sig), a) ? JNI_TRUE
                                                                                      : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_BridgeDriver_lastDelivered(JNIEnv*, jclass) {
    return gLastDelivered ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_installEndVideoHandler(JNIEnv*,
                                                                                      jclass) {
    // The lambda captures nothing and writes to globals, so it stays valid after this native
    // method has returned.
    HostBridge::setEndVideoHandler([] {
        gSawResumed = !pn::Director::getInstance()->isPaused();
        gOnMainThread = std::this_thread::get_id() == gFrameThread;
        ++gEndVideos;
    });
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_clearEndVideoHandler(JNIEnv*,
                                                                                    jclass) {
    HostBridge::setEndVideoHandler(nullptr);
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_pauseDirector(JNIEnv*, jclass) {
    pn::Director::getInstance()->pause();
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_BridgeDriver_directorPaused(JNIEnv*, jclass) {
    return pn::Director::getInstance()->isPaused() ? JNI_TRUE : JNI_FALSE;
}

// A running total that nothing here resets, so callers should compare it with an earlier reading.
JNIEXPORT jint JNICALL Java_com_playnest_hosttest_BridgeDriver_endVideoCount(JNIEnv*, jclass) {
    return gEndVideos;
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_BridgeDriver_endVideoSawResumed(JNIEnv*,
                                                                                      jclass) {
    return gSawResumed ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jboolean JNICALL Java_com_playnest_hosttest_BridgeDriver_endVideoOnMainThread(JNIEnv*,
                                                                                        jclass) {
    return gOnMainThread ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT void JNICALL Java_com_playnest_hosttest_BridgeDriver_runFrame(JNIEnv*, jclass) {
    // Set before the loop runs, because a queued video-end handler executes inside mainLoop and
    // compares against it.
    gFrameThread = std::this_thread::get_id();
    pn::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

}  // extern "C"
