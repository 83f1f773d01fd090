// Launching the app in-process for a content key the way the player does with packaged content
// (the demo content of the release build, or PN_BENCH_DEMO), for the benchmark programs.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "shell/AppEntry.h"

namespace bench {

inline std::string demoDir() {
    const char* d = getenv("PN_BENCH_DEMO");
    return d ? d : std::string(PLAYNEST_SOURCE_DIR) + "/build/release/demo";
}

inline std::string writableDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/pnbench-app-XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "/tmp/pnbench-app") + "/";
    }();
    return dir;
}

// Launches the app for `key` on a screen of w x h pixels (the design size by default); frames
// follow with Director::mainLoop. Returns the app, for its background and foreground calls.
inline pn::AppEntry& launch(const std::string& key, int w = pn::AppEntry::kDesignWidth,
                            int h = pn::AppEntry::kDesignHeight) {
    static pn::RecordingHostBridge host;
    pn::Director::getInstance()->reset();
    pn::AppEntry::setScreenSize(w, h);
    pn::setLogToStderr(false);
    std::string assets = demoDir() + "/";
    static bool pathsSet = false;
    auto* fu = pn::FileUtils::getInstance();
    if (!pathsSet) {
        fu->setDefaultResourceRoot(assets);
        fu->addSearchPath(assets + "minigame_assets/");
        fu->setWritablePath(writableDir());
        pathsSet = true;
    }
    pn::Clock::setFixed(1);
    auto* ud = pn::UserDefault::getInstance();
    ud->setStringForKey("gameKey", key);
    ud->setBoolForKey("isSever", false);
    ud->flush();
    pn::HostBridge::setInstance(&host);
    static pn::AppEntry app;
    app.applicationDidFinishLaunching(true);
    return app;
}

}  // namespace bench
