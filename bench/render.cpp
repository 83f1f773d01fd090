// Software drawing time of one 1024 x 614 frame: a full-screen background picture, 100 sprites
// (some turned, scaled, faded or tinted) and 10 labels (some outlined). Reports frames per second
// and the share of the 16.7 ms frame budget one frame takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/Label.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
Texture2D* gradient(int w, int h, uint8_t alphaEdge) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            p[1] = static_cast<uint8_t>(y * 255 / h);
            p[2] = 128;
            bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
            p[3] = edge ? alphaEdge : 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), w, h, false);
    return t;
}
}  // namespace

static void BM_RenderFrame(benchmark::State& state) {
    test::Harness h;
    auto* scene = Scene::create();
    auto* bg = Sprite::createWithTexture(gradient(1024, 614, 255));
    bg->setAnchorPoint(Vec2::ZERO);
    scene->addChild(bg);
    Texture2D* item = gradient(96, 96, 0);
    for (int i = 0; i < 100; ++i) {
        auto* s = Sprite::createWithTexture(item);
        s->setPosition(static_cast<float>(40 + (i * 97) % 960),
                       static_cast<float>(40 + (i * 53) % 540));
        if (i % 3 == 0) s->setRotation(static_cast<float>(i * 7 % 360));
        if (i % 4 == 0) s->setScale(0.6f + 0.1f * static_cast<float>(i % 5));
        if (i % 5 == 0) s->setOpacity(150);
        if (i % 7 == 0) s->setColor(Color3B(255, 200, 200));
        scene->addChild(s);
    }
    for (int i = 0; i < 10; ++i) {
        auto* l = Label::createWithTTF("그림책 page " + std::to_string(i),
                                       "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 28);
        if (!l) {
            state.SkipWithError("font missing");
            return;
        }
        if (i % 2 == 0) l->enableOutline(Color4B::BLACK, 3);
        l->setPosition(static_cast<float>(120 + (i % 5) * 190),
                       static_cast<float>(150 + (i / 5) * 300));
        scene->addChild(l);
    }
    h.run(scene);
    h.frames(1);
    CairoRenderer r(1024, 614);
    r.render(scene);  // warm the texture surfaces and label textures
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        r.render(scene);
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    double perFrame = spent.count() / static_cast<double>(state.iterations());
    state.counters["fps"] = 1.0 / perFrame;
    // Share of the 16.7 ms frame budget, in percent.
    state.counters["budget_pct"] = perFrame * 60.0 * 100.0;
}
BENCHMARK(BM_RenderFrame)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
