// A private X display for runs of the player in a window, and the player's command line there.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "Sandbox.h"

namespace e2e {

// A private X display for the window, for as long as the test lasts.
struct Xvfb {
    pid_t pid = -1;
    std::string name;
    bool up = false;
    explicit Xvfb(const Sandbox& sb) {
        int display = 100 + getpid() % 500;
        name = ":" + std::to_string(display);
        pid = e2e::spawn({"/usr/bin/Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                         sb.path("xvfb.log"));
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        up = std::filesystem::exists(socket);
        setenv("DISPLAY", name.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    ~Xvfb() {
        unsetenv("DISPLAY");
        e2e::stop(pid);
    }
};

// The player's command line for a run in a window.
inline std::vector<std::string> windowed(const Sandbox& sb, std::vector<std::string> extra) {
    std::vector<std::string> args = player(sb, extra);
    args.erase(args.begin() + 1);  // not headless
    return args;
}

}  // namespace e2e
