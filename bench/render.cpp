// Software drawing of one 1024 x 614 frame, each case measured side by side with its reference
// in alternating rounds (see Paired.h):
//   - 100 sprites at whole pixels and at half pixels against raw cairo drawing the same images
//     (one rectangle fill per image, bilinear filter) — the renderer's node walk included;
//   - 100 turned sprites, 300 particles and a mixed frame (picture, 100 sprites, 10 labels)
//     against the general triangle path the renderer used for every quad before;
//   - 100 turned sprites, at their own size and shrunk, sampled by the renderer against
//     sampled by Cairo;
//   - 300 particles of ever-changing tints (the stories' snow) against the same untinted;
//   - a full-screen picture against raw cairo;
//   - the page turn: every frame of a 1 s turn between two full pages, worst and 95th percentile.
// The "budget" figures are shares of a 60 Hz frame, 16.7 ms.
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Paired.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/Label.h"
#include "nodes/ParticleSystem.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
const int W = 1024, H = 614;
const double kBudgetMs = 1000.0 / 60.0;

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

Vec2 spot(int i, float offset) {
    return Vec2(static_cast<float>(40 + (i * 97) % 960) + offset,
                static_cast<float>(40 + (i * 53) % 540) + offset);
}

// 100 sprites of one picture; `offset` moves them off whole pixels, `turned` turns them all.
Scene* spriteScene(Texture2D* item, float offset, bool turned) {
    auto* scene = Scene::create();
    for (int i = 0; i < 100; ++i) {
        auto* s = Sprite::createWithTexture(item);
        s->setPosition(spot(i, offset));
        if (turned) s->setRotation(static_cast<float>(5 + i * 7 % 350));
        scene->addChild(s);
    }
    return scene;
}

// The same 100 pictures drawn with cairo alone, as a program without the engine would.
struct RawCairo {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(surface);
    ~RawCairo() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    void clear() {
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    }
    void image(cairo_surface_t* s, double x, double y) {
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_set_source_surface(cr, s, x, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    void sprites(cairo_surface_t* s, float offset) {
        clear();
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        for (int i = 0; i < 100; ++i) {
            Vec2 p = spot(i, offset);
            image(s, p.x - w / 2.0, H - p.y - h / 2.0);
        }
    }
};

// Picture, 100 sprites (some turned, scaled, faded or tinted) and 10 labels.
Scene* mixedScene(Texture2D* background, Texture2D* item) {
    auto* scene = Scene::create();
    auto* bg = Sprite::createWithTexture(background);
    bg->setAnchorPoint(Vec2::ZERO);
    scene->addChild(bg);
    for (int i = 0; i < 100; ++i) {
        auto* s = Sprite::createWithTexture(item);
        s->setPosition(spot(i, 0));
        if (i % 3 == 0) s->setRotation(static_cast<float>(i * 7 % 360));
        if (i % 4 == 0) s->setScale(0.6f + 0.1f * static_cast<float>(i % 5));
        if (i % 5 == 0) s->setOpacity(150);
        if (i % 7 == 0) s->setColor(Color3B(255, 200, 200));
        scene->addChild(s);
    }
    for (int i = 0; i < 10; ++i) {
        auto* l = Label::createWithTTF("그림책 page " + std::to_string(i),
                                       "/usr/share/fonts/truetype/nanum/NanumGothic.ttf", 28);
        if (!l) continue;
        if (i % 2 == 0) l->enableOutline(Color4B::BLACK, 3);
        l->setPosition(static_cast<float>(120 + (i % 5) * 190),
                       static_cast<float>(150 + (i / 5) * 300));
        scene->addChild(l);
    }
    return scene;
}

// One page of a picture book: a full-screen picture and a few characters.
Scene* page(Texture2D* background, Texture2D* item, int seed) {
    auto* scene = Scene::create();
    auto* bg = Sprite::createWithTexture(background);
    bg->setAnchorPoint(Vec2::ZERO);
    scene->addChild(bg);
    for (int i = 0; i < 12; ++i) {
        auto* s = Sprite::createWithTexture(item);
        s->setPosition(spot(i + seed, 0));
        s->setScale(1.5f);
        scene->addChild(s);
    }
    return scene;
}

double threadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Every frame timed as wall time and as the thread's processor time (steadier on a loaded
// machine). PN_BENCH_TURN_PNG=prefix writes frames 15, 30, 45 and 55 of the first turn.
void pageTurn(test::Harness& h, Texture2D* background, Texture2D* item) {
    CairoRenderer r(W, H);
    std::vector<double> all, cpu;
    const char* png = getenv("PN_BENCH_TURN_PNG");
    for (int round = 0; round < 5; ++round) {
        h.run(page(background, item, round));
        h.frames(1);
        bool backwards = round % 2 == 1;
        h.director()->replaceScene(
            TransitionPageTurn::create(1, page(background, item, round + 1), backwards));
        for (int f = 0; f < 62; ++f) {
            h.director()->mainLoop(1.0f / 60.0f);
            Scene* s = h.director()->getRunningScene();
            if (!dynamic_cast<TransitionPageTurn*>(s)) break;
            double c0 = threadMs();
            all.push_back(bench::timeCalls([&] { r.render(s); }, 1));
            cpu.push_back(threadMs() - c0);
            if (png && round == 0 && (f % 15 == 0 || f == 55) && f > 0)
                r.writePng(std::string(png) + std::to_string(f) + ".png");
        }
    }
    if (getenv("PN_BENCH_VERBOSE"))
        for (size_t i = 0; i < all.size(); ++i)
            std::printf("  frame %zu: %.3f ms (processor %.3f ms)\n", i, all[i], cpu[i]);
    double worst = all.empty() ? 0 : *std::max_element(all.begin(), all.end());
    std::printf(
        "%-34s %8.3f ms median, %.3f ms 95th percentile, %.3f ms worst (%d frames)"
        "  worst %.1f %% of the budget  goal <= 50 %% %s\n",
        "page turn (render, 5 turns)", bench::percentile(all, 0.5), bench::percentile(all, 0.95),
        worst, static_cast<int>(all.size()), worst / kBudgetMs * 100,
        worst <= kBudgetMs / 2 ? "met" : "NOT MET");
    std::printf("%-34s %8.3f ms median, %.3f ms 95th percentile, %.3f ms worst\n",
                "page turn, processor time", bench::percentile(cpu, 0.5),
                bench::percentile(cpu, 0.95), *std::max_element(cpu.begin(), cpu.end()));
}
}  // namespace

int main() {
    test::Harness h;
    h.director()->setDesignResolutionSize(W, H);
    Texture2D* item = gradient(96, 96, 0);
    Texture2D* background = gradient(W, H, 255);
    item->retain();
    background->retain();
    std::printf("%-34s %-29s %-29s %s\n", "case", "renderer", "reference", "ratio");

    if (getenv("PN_BENCH_PAGE_TURN_ONLY")) {  // for profiling
        pageTurn(h, background, item);
        return 0;
    }
    CairoRenderer r(W, H), tri(W, H);
    tri.setOneShapeQuads(false);
    RawCairo raw;
    cairo_surface_t* itemSurface = CairoRenderer::surfaceOf(item);
    cairo_surface_t* bgSurface = CairoRenderer::surfaceOf(background);

    Scene* plain = spriteScene(item, 0, false);
    h.run(plain);
    bench::printPaired(
        "100 sprites, whole pixels / cairo",
        bench::runPaired([&] { r.render(plain); }, [&] { raw.sprites(itemSurface, 0); }), 1.2);
    Scene* half = spriteScene(item, 0.5f, false);
    h.run(half);
    bench::printPaired(
        "100 sprites, half pixels / cairo",
        bench::runPaired([&] { r.render(half); }, [&] { raw.sprites(itemSurface, 0.5f); }), 1.5);
    Scene* turned = spriteScene(item, 0, true);
    h.run(turned);
    bench::printPaired("100 turned sprites / triangles",
                       bench::runPaired([&] { r.render(turned); }, [&] { tri.render(turned); }),
                       1.0);
    // The same turned sprites, and shrunk as a skeleton's regions are: sampled by the
    // renderer against sampled by Cairo.
    CairoRenderer cairoSampled(W, H);
    cairoSampled.setSampleTurnedPictures(false);
    bench::printPaired(
        "100 turned sprites / cairo sampling",
        bench::runPaired([&] { r.render(turned); }, [&] { cairoSampled.render(turned); }), 1.0);
    for (Node* child : turned->getChildren())
        child->setScale(0.9f);
    bench::printPaired(
        "100 turned, shrunk / cairo sampling",
        bench::runPaired([&] { r.render(turned); }, [&] { cairoSampled.render(turned); }), 1.0);
    auto* bgScene = Scene::create();
    auto* bg = Sprite::createWithTexture(background);
    bg->setAnchorPoint(Vec2::ZERO);
    bgScene->addChild(bg);
    h.run(bgScene);
    bench::printPaired("full-screen picture / cairo",
                       bench::runPaired([&] { r.render(bgScene); },
                                        [&] {
                                            raw.clear();
                                            raw.image(bgSurface, 0, 0);
                                        }),
                       0);
    auto* sparks = Scene::create();
    if (auto* p = ParticleSnow::createWithTotalParticles(300)) {
        p->setPosition(W / 2.0f, H);
        sparks->addChild(p);
    }
    h.run(sparks);
    h.advance(6);  // the snow fills the screen
    bench::printPaired("300 particles / triangles",
                       bench::runPaired([&] { r.render(sparks); }, [&] { tri.render(sparks); }),
                       1.0);
    // The stories' snow: every flake's tint changes as it lives, so hardly two share one.
    auto* tintedSnow = Scene::create();
    if (auto* p = ParticleSnow::createWithTotalParticles(300)) {
        p->setPosition(W / 2.0f, H);
        p->setStartColor(Color4F(0.9f, 0.9f, 0.9f, 1));
        p->setStartColorVar(Color4F(0, 0, 0.1f, 0));
        tintedSnow->addChild(p);
    }
    sparks->retain();  // drawn again after the next scene replaces it
    h.run(tintedSnow);
    h.advance(6);
    bench::printPaired("300 tinted particles / untinted",
                       bench::runPaired([&] { r.render(tintedSnow); }, [&] { r.render(sparks); }),
                       0);
    sparks->release();
    Scene* mixed = mixedScene(background, item);
    h.run(mixed);
    bench::Paired m = bench::runPaired([&] { r.render(mixed); }, [&] { tri.render(mixed); });
    bench::printPaired("mixed frame / triangles", m, 1.0);
    std::printf("%-34s %8.1f %% of the budget\n", "mixed frame",
                bench::percentile(m.a, 0.5) / kBudgetMs * 100);
    pageTurn(h, background, item);
    item->release();
    background->release();
    return 0;
}
