// The demo scenes as the player runs them from packaged content: the cost of one frame's
// update and, separately, of its software render, after the scene has played for a while
// (bench_play times every frame of the play scripts, and the launch). Each content key of the demo
// content whose scene this build has is measured (scripts/bench.sh passes them; PN_BENCH_KEYS,
// comma-separated). The "budget_pct" counter is the share of a 60 Hz frame (16.7 ms) one frame
// takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Scene.h"
#include "platform/HostBridge.h"
#include "raster/CairoRenderer.h"
#include "shell/ContentRouter.h"
#include "BenchApp.h"

using namespace pn;
namespace fs = std::filesystem;

namespace {

using bench::launch;
using bench::writableDir;

void frames(int n) {
    for (int i = 0; i < n && !Director::getInstance()->hasEnded(); ++i)
        Director::getInstance()->mainLoop(1.0f / 60.0f);
}

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void budget(benchmark::State& state, double spent, int64_t count) {
    state.counters["budget_pct"] = spent / static_cast<double>(count) * 60.0 * 100.0;
}

// Plays the key's first 8 seconds (loading, the fade, the opening), then times the frames.
void BM_SceneUpdate(benchmark::State& state, std::string key) {
    launch(key);
    frames(8 * 60);
    double spent = 0;
    int64_t n = 0;
    for (auto _ : state) {
        if (Director::getInstance()->hasEnded()) {
            state.SkipWithError("the scene ended");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        spent += since(t0);
        ++n;
    }
    if (n) budget(state, spent, n);
}

void BM_SceneRender(benchmark::State& state, std::string key) {
    launch(key);
    frames(8 * 60);
    CairoRenderer r(1024, 614);
    double spent = 0;
    int64_t n = 0;
    for (auto _ : state) {
        Scene* s = Director::getInstance()->getRunningScene();
        if (!s) {
            state.SkipWithError("no running scene");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        r.render(s);
        spent += since(t0);
        ++n;
        // Let the scene move on between renders, untimed, so the picture changes.
        Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    if (n) budget(state, spent, n);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> keys;
    const char* list = getenv("PN_BENCH_KEYS");
    std::stringstream ss(list ? list : "Zubi01_01");
    for (std::string k; std::getline(ss, k, ',');)
        if (!k.empty() && router::sceneFactory(router::routeFor(k).sceneName)) keys.push_back(k);
    for (const auto& k : keys) {
        benchmark::RegisterBenchmark(("BM_SceneUpdate/" + k).c_str(), BM_SceneUpdate, k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(600);
        benchmark::RegisterBenchmark(("BM_SceneRender/" + k).c_str(), BM_SceneRender, k)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(120);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Director::getInstance()->reset();
    HostBridge::setInstance(nullptr);
    fs::remove_all(writableDir());
    _exit(0);
}
