// The demo scenes as the player runs them from packaged content: the cost of one frame's
// update and, separately, of its software render, after the scene has played for a while
// (bench_play times every frame of the play scripts, and the launch). Each content key of the demo
// content whose scene this build has is measured (scripts/bench.sh passes them; PN_BENCH_KEYS,
// comma-separated). The "budget_pct" counter is the share of a 60 Hz frame (16.7 ms) one frame
// takes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "nodes/ParticleSystem.h"
#include "platform/HostBridge.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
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

// Particles alive in the tree below `n`.
int particlesBelow(Node* n) {
    int count = 0;
    if (auto* p = dynamic_cast<ParticleSystem*>(n)) count += p->getParticleCount();
    for (Node* c : n->getChildren())
        count += particlesBelow(c);
    return count;
}

// The fire step of "SongToad" with the hose held on the burning house: two drops every 0.02 s,
// each landing as a smoke burst that lives 0.2 s, so about twelve are alive at once. One frame's
// update and its software render are timed together, from the second second of spraying on.
// `dense` > 0 adds that many more bursts that stay full with 69 particles each, for splashes
// as heavy as the largest ones measured elsewhere (twelve of them: 828 particles).
void BM_FireStep(benchmark::State& state, int dense) {
    launch("SongToad");
    frames(8 * 60);
    auto* events = Director::getInstance()->getEventDispatcher();
    const Vec2 house(730, 315);
    events->touchBegan(0, house);
    frames(60);
    if (Scene* s = Director::getInstance()->getRunningScene()) {
        for (int i = 0; i < dense; ++i) {
            ParticleSystem* burst = ParticleSmoke::createWithTotalParticles(69);
            burst->setLife(0.2f);
            burst->setPosition(house + Vec2(static_cast<float>(i % 4) * 40 - 60,
                                            static_cast<float>(i / 4) * 40 - 40));
            burst->setScale(0.6f);
            s->addChild(burst);
        }
        frames(30);
    }
    CairoRenderer r(1024, 614);
    // One untimed render first: the renderer's surfaces and caches are made on its first frame.
    if (Scene* s = Director::getInstance()->getRunningScene()) r.render(s);
    double update = 0, render = 0;
    std::vector<double> spans;
    int64_t n = 0, particles = 0, most = 0;
    for (auto _ : state) {
        Scene* s = Director::getInstance()->getRunningScene();
        if (!s || Director::getInstance()->hasEnded()) {
            state.SkipWithError("the scene ended");
            break;
        }
        auto t0 = std::chrono::steady_clock::now();
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        update += since(t0);
        auto t1 = std::chrono::steady_clock::now();
        r.render(s);
        render += since(t1);
        spans.push_back(since(t0));
        const int alive = particlesBelow(s);
        particles += alive;
        most = std::max<int64_t>(most, alive);
        ++n;
    }
    events->touchEnded(0, house);
    if (!n) return;
    budget(state, update + render, n);
    state.counters["update_ms"] = update / static_cast<double>(n) * 1000;
    state.counters["render_ms"] = render / static_cast<double>(n) * 1000;
    state.counters["particles"] = static_cast<double>(particles) / static_cast<double>(n);
    state.counters["particles_max"] = static_cast<double>(most);
    // The slowest frame and the 95th percentile (on a busy machine the slowest is often a
    // scheduling gap rather than the frame's own work).
    std::sort(spans.begin(), spans.end());
    state.counters["slowest_ms"] = spans.back() * 1000;
    state.counters["p95_ms"] = spans[spans.size() * 95 / 100] * 1000;
}

}  // namespace

int main(int argc, char** argv) {
    ensureDirectorRenderer();  // render textures draw through it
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
    if (router::sceneFactory(router::routeFor("SongToad").sceneName))
        for (int dense : {0, 12})
            benchmark::RegisterBenchmark(
                ("BM_FireStep/SongToad" + std::string(dense ? "/dense" : "")).c_str(), BM_FireStep,
                dense)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(120);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Director::getInstance()->reset();
    HostBridge::setInstance(nullptr);
    fs::remove_all(writableDir());
    _exit(0);
}
