// A local nginx on 127.0.0.1 serving the demo packages, with the rate-limited locations and the
// access log (request, Range header, status) of the downloader tests' configuration.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "Process.h"

namespace e2e {

// The constructor writes a private configuration under the given folder, starts nginx in the
// background and waits for its port; the destructor stops the process. Construction can end with
// no server listening, so a test has to check up() before it relies on root() or accessLog().
// Copying is deleted because two copies would stop the same pid.
struct Nginx {
    pid_t pid = -1;
    int port = 0;
    std::string prefix;
    explicit Nginx(const std::string& dir) : prefix(dir + "/nginx") {
        std::filesystem::create_directories(prefix + "/temp");
        port = pn::test::freePort();
        std::string conf = readFile(PN_NGINX_CONF);
        auto fill = [&](const std::string& key, const std::string& v) {
            // The search restarts from the beginning after each replacement, so a value that
            // contained its own key would loop forever.
            for (size_t at; (at = conf.find(key)) != std::string::npos;)
                conf.replace(at, key.size(), v);
        };
        fill("@USER@", geteuid() == 0 ? "user root;" : "");
        fill("@PREFIX@", prefix);
        fill("@PORT@", std::to_string(port));
        fill("@ROOT@", std::string(PN_DEMO) + "/server");
        std::ofstream(prefix + "/nginx.conf") << conf;
        pid = spawn(
            {PN_NGINX, "-p", prefix, "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"},
            prefix + "/out.log");
        // Gives up silently after 200 tries, 20 ms apart: about 4 seconds.
        for (int i = 0; i < 200 && !up(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Nginx() { stop(pid); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;
    bool up() const { return pn::test::portOpen(port); }
    std::string root(const std::string& location = "") const {
        return "http://127.0.0.1:" + std::to_string(port) + location;
    }
    std::string accessLog() const { return readFile(prefix + "/access.log"); }
};

}  // namespace e2e
