// A real HTTP server on 127.0.0.1 for tests: Python's http.server serving a folder.
#pragma once

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/Process.h"
#include "testing/TestFiles.h"

// Runs the server as a child process for as long as the object lives, so keep it alive until the
// last request is done. The constructor returns only when the port accepts connections or ten
// seconds have passed, so callers check ok() first.
class LocalHttpServer {
  public:
    explicit LocalHttpServer(const std::string& directory) {
        _port = pn::test::freePort();
        if (_port <= 0) return;  // nothing to serve on: ok() stays false
        std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        _pid = pn::process::spawn({python, "-m", "http.server", std::to_string(_port), "--bind",
                                   "127.0.0.1", "--directory", directory},
                                  {}, true);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Python needs a moment to start listening; without this wait an early download would be
        // refused.
        while (_pid > 0 && !connectable() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~LocalHttpServer() { pn::process::stop(_pid); }
    // Probes the port anew on each call, so it also notices a server that has since died.
    bool ok() const { return _pid > 0 && connectable(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

  private:
    bool connectable() const { return pn::test::portOpen(_port); }
    pid_t _pid = -1;
    int _port = 0;
};
