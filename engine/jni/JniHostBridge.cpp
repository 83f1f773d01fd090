/*
 * Calls void methods with string arguments on the host's activity object through JNI. A call
 * checks the signature against the arguments, gets a JNI environment for the current thread, finds
 * the class, asks its static getter for the activity and then invokes the method on it. A failure
 * at any step is logged and returned as false, with local references released on the way out. The
 * JVM pointer and the class cache are shared by all bridges; the pointer is atomic and the cache
 * is guarded by a mutex, so calls can come from different threads.
 */
#include "jni/JniHostBridge.h"

#include <atomic>
#include <map>
#include <mutex>

#include "base/Log.h"

namespace pn {

namespace {

std::atomic<JavaVM*> gVm{nullptr};

// Global references to host classes found so far, by JNI path.
std::mutex gClassMutex;
// Global references are needed because a local one is valid only on its own thread and until the
// native call returns. The entries are kept for the life of the process.
std::map<std::string, jclass> gClasses;

// True (and logs) when a Java exception is pending; it is cleared either way.
bool clearException(JNIEnv* env, const char* what, const std::string& detail) {
    if (!env->ExceptionCheck()) return false;
    jthrowable ex = env->ExceptionOccurred();
    // Must come before the calls below: JNI allows very few functions while an exception is
    // pending, and FindClass is not among them.
    env->ExceptionClear();
    std::string text;
    if (ex) {
        jclass throwable = env->FindClass("java/lang/Throwable");
        if (throwable) {
            jmethodID toString = env->GetMethodID(throwable, "toString", "()Ljava/lang/String;");
            auto s = toString ? static_cast<jstring>(env->CallObjectMethod(ex, toString)) : nullptr;
            // toString is Java code and can throw in its turn; the log line then simply has no
            // text.
            if (env->ExceptionCheck()) env->ExceptionClear();
            if (s) {
                const char* chars = env->GetStringUTFChars(s, nullptr);
                if (chars) {
                    text = chars;
                    env->ReleaseStringUTFChars(s, chars);
                }
                env->DeleteLocalRef(s);
            }
            env->DeleteLocalRef(throwable);
        }
        env->DeleteLocalRef(ex);
    }
    log("HostBridge: %s %s: Java exception %s", what, detail.c_str(), text.c_str());
    return true;
}

// Returns a local reference to the class, or null (logged, exception cleared).
jclass findClass(JNIEnv* env, const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(gClassMutex);
        auto it = gClasses.find(path);
        // A new local reference is handed out, so the caller can delete the result in the same way
        // whether it came from the cache or from FindClass.
        if (it != gClasses.end()) return static_cast<jclass>(env->NewLocalRef(it->second));
    }
    jclass cls = env->FindClass(path.c_str());
    if (clearException(env, "class not found:", path) || !cls) return nullptr;
    std::lock_guard<std::mutex> lock(gClassMutex);
    // The lock was released during the lookup, so another thread may have stored the class
    // meanwhile. The second check avoids leaking an extra global reference.
    if (!gClasses.count(path)) gClasses[path] = static_cast<jclass>(env->NewGlobalRef(cls));
    return cls;
}

// Counts the string parameters of "(Ljava/lang/String;...)V"; -1 for any other shape.
int stringParameterCount(const std::string& sig) {
    static const std::string kString = "Ljava/lang/String;";
    // "()V" passes with a count of 0, while "(I)V" fails in the loop below and gives -1.
    if (sig.size() < 3 || sig.front() != '(' || sig.compare(sig.size() - 2, 2, ")V") != 0)
        return -1;
    size_t pos = 1, end = sig.size() - 2;
    int n = 0;
    while (pos < end) {
        if (sig.compare(pos, kString.size(), kString) != 0) return -1;
        pos += kString.size();
        ++n;
    }
    return pos == end ? n : -1;
}

// Attaches the calling thread for the duration of one call when it is not a Java thread.
class ScopedEnv {
  public:
    explicit ScopedEnv(JavaVM* vm) : _vm(vm) {
        if (!vm) return;
        void* env = nullptr;
        // GetEnv tells whether the thread is already attached. On failure _env stays null, which
        // callers must check through get().
        jint rc = vm->GetEnv(&env, JNI_VERSION_1_6);
        if (rc == JNI_EDETACHED) {
            if (vm->AttachCurrentThread(&env, nullptr) != JNI_OK) {
                log("HostBridge: cannot attach thread to the JVM");
                return;
            }
            _attached = true;
        } else if (rc != JNI_OK) {
            log("HostBridge: no JNI environment (%d)", static_cast<int>(rc));
            return;
        }
        _env = static_cast<JNIEnv*>(env);
    }
    ~ScopedEnv() {
        // Detaches only a thread this object attached; one that was attached before must stay so
        // for its other users.
        if (_attached) _vm->DetachCurrentThread();
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    JNIEnv* get() const { return _env; }

  private:
    JavaVM* _vm;
    JNIEnv* _env = nullptr;
    bool _attached = false;
};

}  // namespace

// Converts to UTF-16 by hand because NewStringUTF expects JNI's modified UTF-8, which has no
// four-byte sequences, so characters such as emoji would not survive. Returns a local reference
// that the caller must delete, or null when the string cannot be made.
jstring newJavaString(JNIEnv* env, const std::string& utf8) {
    std::u16string out;
    // The byte count is always enough: a sequence of one to three bytes gives one unit and four
    // bytes give two.
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0, n = utf8.size();
    while (i < n) {
        unsigned c = s[i];
        int len = c < 0x80           ? 1
                  : (c >> 5) == 0x6  ? 2
                  : (c >> 4) == 0xE  ? 3
                  : (c >> 3) == 0x1E ? 4
                                     : 0;
        char32_t cp = 0xFFFD;
        bool ok = len > 0 && i + len <= n;
        if (ok) {
            // Takes the payload bits of the lead byte; each following byte adds six. C3 A9 gives
            // 3, then (3 << 6) | 0x29 = 0xE9.
            cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (int k = 1; k < len; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed too.
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin is indexed by sequence length. C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach, so it is rejected.
        if (ok && (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(u'\xFFFD');
            // Moves on by a single byte, so a valid character right after a broken sequence is
            // still read.
            i += 1;
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the value into a surrogate pair: U+1F600 leaves 0xF600, which gives D83D and
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return env->NewString(reinterpret_cast<const jchar*>(out.data()),
                          static_cast<jsize>(out.size()));
}

JavaVM* JniHostBridge::javaVM() {
    return gVm.load();
}

void JniHostBridge::setJavaVM(JavaVM* vm) {
    gVm.store(vm);
}

// Has to run on a thread whose class loader knows the host's classes, as in JNI_OnLoad. On a
// native thread attached later, FindClass sees only system classes, so calls from there depend on
// this cache.
void JniHostBridge::cacheHostClasses(JNIEnv* env, const std::string& package) {
    for (const char* name : {kMiniGameActivity, kAppActivity}) {
        jclass cls = env->FindClass((package + name).c_str());
        if (env->ExceptionCheck()) env->ExceptionClear();  // the host may lack one of them
        if (!cls) continue;
        {
            std::lock_guard<std::mutex> lock(gClassMutex);
            if (!gClasses.count(package + name))
                gClasses[package + name] = static_cast<jclass>(env->NewGlobalRef(cls));
        }
        env->DeleteLocalRef(cls);
    }
}

JniHostBridge::JniHostBridge(JavaVM* vm, std::string package)
    : _vm(vm), _package(std::move(package)) {
    // Lets the package be given with or without the final slash, since class names are appended
    // directly. An empty package stays empty.
    if (!_package.empty() && _package.back() != '/') _package.push_back('/');
}

// Returns true only when the Java method ran and threw nothing. The method runs on the calling
// thread, and this call waits for it.
bool JniHostBridge::call(const std::string& hostClass, const std::string& method,
                         const std::string& signature, const std::vector<std::string>& args) {
    const std::string path = _package + hostClass;
    const std::string what = path + "." + method + signature;
    // JNI does not check argument types or counts itself, so a mismatch would make the JVM read
    // wrong values. Signatures with other parameter types give -1 and are refused here too.
    if (stringParameterCount(signature) != static_cast<int>(args.size())) {
        log("HostBridge: refusing %s with %zu string arguments", what.c_str(), args.size());
        return false;
    }
    // Without a JVM of its own the bridge uses the shared one, looked up on each call, so it may
    // be constructed before setJavaVM runs.
    ScopedEnv scoped(_vm ? _vm : javaVM());
    JNIEnv* env = scoped.get();
    if (!env) {
        log("HostBridge: no JVM for %s", what.c_str());
        return false;
    }

    jclass cls = findClass(env, path);
    if (!cls) return false;
    bool delivered = false;
    jmethodID getter = env->GetStaticMethodID(cls, kActivityGetter, kActivityGetterSignature);
    if (clearException(env, "no activity getter on", path) || !getter) {
        env->DeleteLocalRef(cls);
        return false;
    }
    jobject activity = env->CallStaticObjectMethod(cls, getter);
    if (clearException(env, "activity getter failed on", path) || !activity) {
        // A getter that returns null without throwing has not been logged yet, unlike one that
        // threw.
        if (!activity) log("HostBridge: no activity object for %s", what.c_str());
        env->DeleteLocalRef(cls);
        return false;
    }
    jmethodID target = env->GetMethodID(cls, method.c_str(), signature.c_str());
    if (clearException(env, "method not found:", what) || !target) {
        env->DeleteLocalRef(activity);
        env->DeleteLocalRef(cls);
        return false;
    }

    std::vector<jvalue> values(args.size());
    std::vector<jstring> strings;
    bool stringsOk = true;
    for (size_t i = 0; i < args.size(); ++i) {
        jstring s = newJavaString(env, args[i]);
        // One failed argument cancels the whole call; the strings made so far are still released
        // below.
        if (clearException(env, "cannot make argument for", what) || !s) {
            stringsOk = false;
            break;
        }
        strings.push_back(s);
        values[i].l = s;
    }
    if (stringsOk) {
        env->CallVoidMethodA(activity, target, values.data());
        delivered = !clearException(env, "call threw:", what);
    }
    // Deleted by hand because on a thread that stays in native code no return to Java would free
    // them, and repeated calls would fill the local reference table.
    for (jstring s : strings)
        env->DeleteLocalRef(s);
    env->DeleteLocalRef(activity);
    env->DeleteLocalRef(cls);
    return delivered;
}

}  // namespace pn
