// The library's JNI entry points: load-time set-up and the host's native method.
#include <jni.h>

#include "base/Log.h"
#include "jni/JniHostBridge.h"
#include "platform/HostBridge.h"

namespace {
pn::JniHostBridge& defaultBridge() {
    static pn::JniHostBridge bridge;
    return bridge;
}
}  // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    void* env = nullptr;
    if (vm->GetEnv(&env, JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    pn::JniHostBridge::setJavaVM(vm);
    pn::JniHostBridge::cacheHostClasses(static_cast<JNIEnv*>(env));
    pn::HostBridge::setInstance(&defaultBridge());
    return JNI_VERSION_1_6;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) {
    if (pn::HostBridge::get() == &defaultBridge()) pn::HostBridge::setInstance(nullptr);
    pn::JniHostBridge::setJavaVM(nullptr);
}

// MiniGameActivity.nativeCppEndVideo(): the host's video has ended, reported from the host's
// thread. The director resumes and the princess game takes over on the main thread's queue.
// Works as a static or an instance native method, the second parameter is not used.
JNIEXPORT void JNICALL Java_com_playnest_host_MiniGameActivity_nativeCppEndVideo(JNIEnv*, jobject) {
    pn::HostBridge::nativeCppEndVideo();
}

}  // extern "C"
