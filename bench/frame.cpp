// Cost of one frame's update work for a scene of 2,000 nodes, each running a repeat-forever
// sequence (move, scale, call-back). Drawing is measured separately by the render benchmark.
#include <benchmark/benchmark.h>

#include <chrono>

#include "core/Action.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

static void BM_FrameUpdate2000Nodes(benchmark::State& state) {
    test::Harness h;
    auto* scene = Scene::create();
    int callbacks = 0;
    for (int i = 0; i < 2000; ++i) {
        auto* n = Node::create();
        n->setPosition(static_cast<float>(i % 1024), static_cast<float>(i % 614));
        scene->addChild(n, i % 7);
        n->runAction(RepeatForever::create(
            Sequence::create(MoveBy::create(0.5f, Vec2(10, 0)), ScaleTo::create(0.25f, 1.2f),
                             CallFunc::create([&callbacks] { ++callbacks; }),
                             MoveBy::create(0.5f, Vec2(-10, 0)), ScaleTo::create(0.25f, 1.0f))));
    }
    h.run(scene);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        h.director()->mainLoop(1.0f / 60.0f);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    benchmark::DoNotOptimize(callbacks);
    // Share of the 16.7 ms frame budget one update takes, in percent.
    state.counters["budget_pct"] =
        spent.count() / static_cast<double>(state.iterations()) * 60.0 * 100.0;
}
BENCHMARK(BM_FrameUpdate2000Nodes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
