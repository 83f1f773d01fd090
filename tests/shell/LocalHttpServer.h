// A real HTTP server on 127.0.0.1 for tests: Python's http.server serving a folder.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "testing/TestFiles.h"

extern char** environ;

class LocalHttpServer {
  public:
    explicit LocalHttpServer(const std::string& directory) {
        _port = pn::test::freePort();
        if (_port <= 0) return;  // nothing to serve on: ok() stays false
        std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
        std::string port = std::to_string(_port);
        const char* argv[] = {python.c_str(), "-m",        "http.server", port.c_str(),
                              "--bind",       "127.0.0.1", "--directory", directory.c_str(),
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&_pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            _pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (_pid > 0 && !connectable() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~LocalHttpServer() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    bool ok() const { return _pid > 0 && connectable(); }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(_port) + "/"; }

  private:
    bool connectable() const { return pn::test::portOpen(_port); }
    pid_t _pid = -1;
    int _port = 0;
};
