// The natives of the host view class com.playnest.host.PlaynestView: each forwards to the host
// API of the same name, the handle travelling as a long. Strings come in as Java strings and
// the pixel buffer as a direct ByteBuffer the host owns.
#include <jni.h>

#include <cstdint>
#include <string>

#include "playnest/playnest.h"

namespace pn {

namespace {

pn_instance* instance(jlong handle) {
    return reinterpret_cast<pn_instance*>(static_cast<intptr_t>(handle));
}

// A Java string's modified UTF-8; null stays null (the host API refuses it).
class Chars {
  public:
    Chars(JNIEnv* env, jstring s)
        : _env(env), _s(s), _chars(s ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
    ~Chars() {
        if (_chars) _env->ReleaseStringUTFChars(_s, _chars);
    }
    Chars(const Chars&) = delete;
    Chars& operator=(const Chars&) = delete;
    const char* get() const { return _chars; }

  private:
    JNIEnv* _env;
    jstring _s;
    const char* _chars;
};

// `pixels`: a direct ByteBuffer, or null to skip drawing. A buffer that is not direct has no
// address; it goes on as a size without a buffer, which the host API refuses.
struct Buffer {
    void* data = nullptr;
    size_t size = 0;
    Buffer(JNIEnv* env, jobject pixels) {
        if (!pixels) return;
        data = env->GetDirectBufferAddress(pixels);
        jlong capacity = env->GetDirectBufferCapacity(pixels);
        size = data && capacity > 0 ? static_cast<size_t>(capacity) : 1;
    }
};

size_t strideOf(jint stride) {
    return stride > 0 ? static_cast<size_t>(stride) : 0;
}

}  // namespace

}  // namespace pn

using namespace pn;

#define PN_VIEW(name) Java_com_playnest_host_PlaynestView_##name

extern "C" {

JNIEXPORT jlong JNICALL PN_VIEW(nativeCreate)(JNIEnv* env, jclass, jstring writable, jstring assets,
                                              jint width, jint height, jlong seedClockSeconds) {
    Chars w(env, writable), a(env, assets);
    pn_config config = pn_default_config();
    config.writable_dir = w.get();
    config.asset_dir = a.get();
    config.width = width;
    config.height = height;
    config.seed_clock_seconds = static_cast<long>(seedClockSeconds);
    pn_instance* pn = nullptr;
    if (pn_create(&config, &pn) != PN_OK) return 0;
    return static_cast<jlong>(reinterpret_cast<intptr_t>(pn));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeSetString)(JNIEnv* env, jclass, jlong h, jstring key,
                                                jstring value) {
    Chars k(env, key), v(env, value);
    return pn_set_string(instance(h), k.get(), v.get());
}

JNIEXPORT jint JNICALL PN_VIEW(nativeSetBool)(JNIEnv* env, jclass, jlong h, jstring key,
                                              jboolean value) {
    Chars k(env, key);
    return pn_set_bool(instance(h), k.get(), value ? 1 : 0);
}

JNIEXPORT jint JNICALL PN_VIEW(nativeSetInt)(JNIEnv* env, jclass, jlong h, jstring key,
                                             jint value) {
    Chars k(env, key);
    return pn_set_int(instance(h), k.get(), value);
}

JNIEXPORT jint JNICALL PN_VIEW(nativeStart)(JNIEnv*, jclass, jlong h) {
    return pn_start(instance(h));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeResize)(JNIEnv*, jclass, jlong h, jint width, jint height) {
    return pn_resize(instance(h), width, height);
}

// `pixels`: a direct ByteBuffer of at least stride * height bytes, or null to skip drawing.
JNIEXPORT jint JNICALL PN_VIEW(nativeFrame)(JNIEnv* env, jclass, jlong h, jdouble seconds,
                                            jobject pixels, jint stride) {
    Buffer b(env, pixels);
    return pn_frame(instance(h), seconds, b.data, strideOf(stride), b.size);
}

JNIEXPORT jint JNICALL PN_VIEW(nativeDraw)(JNIEnv* env, jclass, jlong h, jobject pixels,
                                           jint stride) {
    Buffer b(env, pixels);
    return pn_draw(instance(h), b.data, strideOf(stride), b.size);
}

JNIEXPORT jint JNICALL PN_VIEW(nativeTouch)(JNIEnv*, jclass, jlong h, jint phase, jint id, jfloat x,
                                            jfloat y) {
    return pn_touch(instance(h), phase, id, x, y);
}

JNIEXPORT jint JNICALL PN_VIEW(nativeBack)(JNIEnv*, jclass, jlong h) {
    return pn_back(instance(h));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeBackground)(JNIEnv*, jclass, jlong h) {
    return pn_background(instance(h));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeForeground)(JNIEnv*, jclass, jlong h) {
    return pn_foreground(instance(h));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeVideoEnded)(JNIEnv*, jclass, jlong h) {
    return pn_video_ended(instance(h));
}

JNIEXPORT jint JNICALL PN_VIEW(nativeDestroy)(JNIEnv*, jclass, jlong h) {
    return pn_destroy(instance(h));
}

JNIEXPORT jstring JNICALL PN_VIEW(nativeLastError)(JNIEnv* env, jclass) {
    return env->NewStringUTF(pn_last_error());
}

JNIEXPORT jstring JNICALL PN_VIEW(nativeVersion)(JNIEnv* env, jclass) {
    return env->NewStringUTF(pn_version());
}

}  // extern "C"
