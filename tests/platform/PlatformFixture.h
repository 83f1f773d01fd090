// A private sandbox for each test: a fresh temporary directory as the writable path, the file
// utilities and the settings store back to a new process's state, and captured log lines.
#pragma once

#include <filesystem>
#include <string>

#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace pn::test {

class Sandbox {
  public:
    Sandbox() : dir(tmp.path() + "/") {
        FileUtils::getInstance()->reset();
        UserDefault::getInstance()->reset();
        FileUtils::getInstance()->setWritablePath(dir + "writable");
    }
    ~Sandbox() {
        UserDefault::getInstance()->reset();
        FileUtils::getInstance()->reset();
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes `content` at dir + rel, creating parents.
    std::string put(const std::string& rel, const std::string& content) const {
        return tmp.write(rel, content);
    }
    static std::string read(const std::string& path) { return readFile(path); }
    static bool exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }

    TempDir tmp{"pn_platform"};  // removed last, after the resets above
    Harness harness;             // captures log lines
    std::string dir;
};

}  // namespace pn::test
