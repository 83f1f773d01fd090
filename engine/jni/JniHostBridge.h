// The host bridge over JNI: the library inside a Java host (the phone app, or a JDK's JVM in
// tests). JNI_OnLoad keeps the JavaVM and installs a JniHostBridge for the host's package.
#pragma once

#include <jni.h>

#include <string>
#include <vector>

#include "platform/HostBridge.h"

namespace pn {

class JniHostBridge : public HostBridge {
  public:
    // `vm` null: the VM kept by JNI_OnLoad. `package`: the host's Java package as a JNI path
    // ending in '/', e.g. "com/playnest/host/".
    explicit JniHostBridge(JavaVM* vm = nullptr, std::string package = kHostPackage);

    // Supports the bridge's calls: string arguments only, void result. Anything else is refused
    // with a log line, since a mismatched JNI call is undefined behaviour.
    bool call(const std::string& hostClass, const std::string& method, const std::string& signature,
              const std::vector<std::string>& args) override;

    const std::string& package() const { return _package; }

    static JavaVM* javaVM();
    static void setJavaVM(JavaVM* vm);
    // Looks the host classes up while the loading thread's class loader can see them (threads
    // attached later only see the system class loader).
    static void cacheHostClasses(JNIEnv* env, const std::string& package = kHostPackage);

  private:
    JavaVM* _vm;
    std::string _package;
};

// UTF-8 to a Java string; malformed bytes become U+FFFD instead of reaching the JVM, which
// only accepts well-formed (modified) UTF-8. Returns a local reference.
jstring newJavaString(JNIEnv* env, const std::string& utf8);

}  // namespace pn
