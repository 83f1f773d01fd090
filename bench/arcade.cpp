// The games that run their own per-frame update, played from the start of play to their ending
// with a scripted finger: every frame's update (`mainLoop`) and, separately, its software render
// are timed in the thread's processor time, and the heaviest and the mean frame of each are
// reported. The skate runner taps
// every 0.4 s; the apple flight moves the plane onto the first apple or booster on the screen.
// Counters: update_max_ms, update_p99_ms, update_mean_ms and the same for render (of one frame
// after the first), their share of the 16.7 ms budget in *_max_pct, the first frame's own figures
// (*_first_ms), the game second of each heaviest frame (*_max_at_s) and the frames played.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "Paired.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "framework/GameScene.h"
#include "games/GameKitoki03_06.h"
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

RecordingHostBridge gHost;

// The game of `key` from packaged content, running in the harness.
GameScene* startGame(test::Harness& h, const std::string& key) {
    static bool pathsSet = false;
    auto* fu = FileUtils::getInstance();
    if (!pathsSet) {
        fu->setDefaultResourceRoot(bench::demoDir() + "/");
        fu->addSearchPath(bench::demoDir() + "/minigame_assets/");
        fu->setWritablePath(bench::writableDir());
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
// Presses the opening's start button, then every 12 frames puts the finger on the plane, moves
// it onto the first apple or booster on the screen, and three frames later parks the plane
// above the rows of items.
void steerOntoApples(test::Harness& h, GameScene* game, int frame) {
    constexpr int kStart = 190;
    if (frame == kStart) h.down(512, 307);
    if (frame == kStart + 1) h.up(512, 307);
    if (frame < kStart + 10) return;
    auto* flight = static_cast<GameKitoki03_06*>(game);
    const auto& s = flight->state();
    if (!s.plane || !s.itemLayer) return;
    static Vec2 target;
    switch ((frame - kStart) % 12) {
        case 0: {
            target = Vec2(-1, -1);
            for (Node* item : s.itemLayer->getChildren()) {
                const float x = item->getPositionX() - s.scrollTotal;
                const int tag = item->getTag();
                if ((tag == GameKitoki03_06::kApple || tag == GameKitoki03_06::kBooster) &&
                    x > 50 && x < 1000) {
                    target = Vec2(x, item->getPositionY());
                    break;
                }
            }
            if (target.x >= 0) h.down(s.plane->getPositionX(), s.plane->getPositionY());
            break;
        }
        case 1:
            if (target.x >= 0) h.move(target.x, target.y);
            break;
        case 4:
            if (target.x >= 0) {
                h.move(300, 530);
                h.up(300, 530);
            }
            break;
        default:
            break;
    }
}

struct Spent {
    double first = -1, max = 0, sum = 0;
    int64_t n = 0;
    int maxAt = 0;  // the frame
    std::vector<double> all;
    void add(double ms, int frame) {
        if (first < 0) {
            first = ms;
            return;
        }
        if (ms > max) {
            max = ms;
            maxAt = frame;
        }
        sum += ms;
        ++n;
        all.push_back(ms);
    }
    double mean() const { return n ? sum / static_cast<double>(n) : 0; }
    // The time that 99 % of the frames stay within.
    double p99() {
        if (all.empty()) return 0;
        auto at = all.begin() + static_cast<long>(static_cast<double>(all.size() - 1) * 0.99);
        std::nth_element(all.begin(), at, all.end());
        return *at;
    }
};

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
            double t0 = bench::threadCpuMs();
            h.director()->mainLoop(1.0f / 60.0f);
            update.add(bench::threadCpuMs() - t0, f);
            Scene* s = h.director()->getRunningScene();
            if (!s) break;
            t0 = bench::threadCpuMs();
            r.render(s);
            render.add(bench::threadCpuMs() - t0, f);
            ++frames;
        }
        if (!game->isEnding()) state.SkipWithError("the game did not reach its ending");
    }
    if (!frames) return;
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["update_first_ms"] = update.first;
    state.counters["update_max_ms"] = update.max;
    state.counters["update_mean_ms"] = update.mean();
    state.counters["update_p99_ms"] = update.p99();
    state.counters["update_max_pct"] = update.max / kBudgetMs * 100;
    state.counters["update_max_at_s"] = update.maxAt / 60.0;
    state.counters["render_first_ms"] = render.first;
    state.counters["render_max_ms"] = render.max;
    state.counters["render_mean_ms"] = render.mean();
    state.counters["render_p99_ms"] = render.p99();
    state.counters["render_max_pct"] = render.max / kBudgetMs * 100;
    state.counters["render_max_at_s"] = render.maxAt / 60.0;
}

}  // namespace

int main(int argc, char** argv) {
    struct Run {
        const char* key;
        Finger finger;
    };
    const Run runs[] = {{"Kitoki04_06", tapEvery},
                        {"Kitoki04_06_EN", tapEvery},
                        {"Kitoki03_06", steerOntoApples},
                        {"Kitoki03_06_EN", steerOntoApples}};
    for (const Run& run : runs)
        benchmark::RegisterBenchmark((std::string("BM_ArcadeGame/") + run.key).c_str(),
                                     BM_ArcadeGame, run.key, run.finger, 240.0)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Director::getInstance()->reset();
    HostBridge::setInstance(nullptr);
    fs::remove_all(bench::writableDir());
    _exit(0);
}
