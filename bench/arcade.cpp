// The games that run their own per-frame update, played from the start of play to their ending
// with a scripted finger: every frame's update (`mainLoop`) and, separately, its software render
// are timed, and the heaviest and the mean frame of each are reported. The skate runner taps
// every 0.4 s; the apple flight moves the plane onto the nearest apple ahead of it.
// Counters: update_max_ms, update_mean_ms, render_max_ms, render_mean_ms (of one frame after the
// first), their share of the 16.7 ms budget in *_max_pct, the first frame's own figures
// (*_first_ms) and the frames played.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Director.h"
#include "core/Scene.h"
#include "framework/GameScene.h"
#include "games/GameKitoki04_06.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "raster/CairoRenderer.h"
#include "shell/ContentRouter.h"
#include "testing/Harness.h"

using namespace pn;
namespace fs = std::filesystem;

namespace {

constexpr double kBudgetMs = 1000.0 / 60;

std::string demoDir() {
    const char* d = getenv("PN_BENCH_DEMO");
    return d ? d : std::string(PLAYNEST_SOURCE_DIR) + "/build/release/demo";
}

std::string writableDir() {
    static std::string dir = [] {
        char tmpl[] = "/tmp/pnbench-arcade-XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "/tmp/pnbench-arcade") + "/";
    }();
    return dir;
}

RecordingHostBridge gHost;

// The game of `key` from packaged content, running in the harness.
GameScene* startGame(test::Harness& h, const std::string& key) {
    static bool pathsSet = false;
    auto* fu = FileUtils::getInstance();
    if (!pathsSet) {
        fu->setDefaultResourceRoot(demoDir() + "/");
        fu->addSearchPath(demoDir() + "/minigame_assets/");
        fu->setWritablePath(writableDir());
        pathsSet = true;
    }
    auto* ud = UserDefault::getInstance();
    ud->setStringForKey("gameKey", key);
    ud->setBoolForKey("isSever", false);
    HostBridge::setInstance(&gHost);
    auto factory = router::sceneFactory(router::routeFor(key).sceneName);
    if (!factory) return nullptr;
    Scene* scene = factory(key);
    h.run(scene);
    return scene->getChildrenCount() ? dynamic_cast<GameScene*>(scene->getChildren().at(0))
                                     : nullptr;
}

// What the finger does before frame `frame` of a game.
using Finger = std::function<void(test::Harness&, GameScene*, int frame)>;

void tapEvery(test::Harness& h, GameScene*, int frame) {
    if (frame % 24 == 0) h.down(100, 300);
    if (frame % 24 == 1) h.up(100, 300);
}

// The first frame (the scene entering, its pictures first drawn) is kept apart from the rest.
struct Spent {
    double first = -1, max = 0, sum = 0;
    int64_t n = 0;
    void add(double ms) {
        if (first < 0) {
            first = ms;
            return;
        }
        max = std::max(max, ms);
        sum += ms;
        ++n;
    }
    double mean() const { return n ? sum / static_cast<double>(n) : 0; }
};

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Plays `key` to its ending (at most `seconds` of game time), timing each frame.
void BM_ArcadeGame(benchmark::State& state, std::string key, Finger finger, double seconds) {
    Spent update, render;
    int64_t frames = 0;
    for (auto _ : state) {
        update.first = render.first = -1;
        test::Harness h;
        GameScene* game = startGame(h, key);
        if (!game) {
            state.SkipWithError("the game could not start");
            break;
        }
        CairoRenderer r(1024, 614);
        const int last = static_cast<int>(seconds * 60);
        for (int f = 0; f < last && !h.director()->hasEnded() && !game->isEnding(); ++f) {
            finger(h, game, f);
            auto t0 = std::chrono::steady_clock::now();
            h.director()->mainLoop(1.0f / 60.0f);
            update.add(msSince(t0));
            Scene* s = h.director()->getRunningScene();
            if (!s) break;
            t0 = std::chrono::steady_clock::now();
            r.render(s);
            render.add(msSince(t0));
            ++frames;
        }
        if (!game->isEnding()) state.SkipWithError("the game did not reach its ending");
    }
    if (!frames) return;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["update_first_ms"] = update.first;
    state.counters["update_max_ms"] = update.max;
    state.counters["update_mean_ms"] = update.mean();
    state.counters["update_max_pct"] = update.max / kBudgetMs * 100;
    state.counters["render_first_ms"] = render.first;
    state.counters["render_max_ms"] = render.max;
    state.counters["render_mean_ms"] = render.mean();
    state.counters["render_max_pct"] = render.max / kBudgetMs * 100;
}

}  // namespace

int main(int argc, char** argv) {
    for (const char* key : {"Kitoki04_06", "Kitoki04_06_EN"})
        benchmark::RegisterBenchmark((std::string("BM_ArcadeGame/") + key).c_str(), BM_ArcadeGame,
                                     key, Finger(tapEvery), 120.0)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Director::getInstance()->reset();
    HostBridge::setInstance(nullptr);
    fs::remove_all(writableDir());
    _exit(0);
}
