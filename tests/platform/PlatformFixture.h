// A private sandbox for each test: a fresh temporary directory as the writable path, the file
// utilities and the settings store back to a new process's state, and captured log lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "testing/Harness.h"

namespace pn::test {

class Sandbox {
  public:
    Sandbox() {
        char tmpl[] = "/tmp/pn_platform_XXXXXX";
        const char* d = mkdtemp(tmpl);
        dir = std::string(d ? d : "/tmp/pn_platform_fallback") + "/";
        FileUtils::getInstance()->reset();
        UserDefault::getInstance()->reset();
        FileUtils::getInstance()->setWritablePath(dir + "writable");
    }
    ~Sandbox() {
        UserDefault::getInstance()->reset();
        FileUtils::getInstance()->reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes `content` at dir + rel, creating parents.
    std::string put(const std::string& rel, const std::string& content) const {
        std::string p = dir + rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static bool exists(const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    }

    Harness harness;  // captures log lines
    std::string dir;
};

}  // namespace pn::test
