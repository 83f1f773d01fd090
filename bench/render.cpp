// Software drawing of one 1024 x 614 frame, each case measured side by side with its reference
// in alternating rounds (see Paired.h). A reference draws the same picture as the renderer (the
// largest channel difference is printed beside each case):
//   - 100 sprites at whole pixels and at half pixels, 100 turned sprites at their own size and
//     shrunk: raw cairo painting each picture (bilinear filter) — the renderer's node walk
//     included on its side only;
//   - 100 turned, shrunk pieces cut from an atlas: Cairo's edge-padded fill, which keeps a
//     piece's neighbours out of its edge (the renderer with Cairo sampling);
//   - 300 particles and a mixed frame (picture, 100 sprites, 10 labels): the renderer handing
//     every picture to Cairo;
//   - 300 particles of ever-changing tints (the stories' snow) against the same untinted;
//   - a full-screen picture against raw cairo;
//   - the page turn: every frame of a 1 s turn between two full pages, worst and 95th percentile.
// The "budget" figures are shares of a 60 Hz frame, 16.7 ms.
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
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

float turnOf(int i) {
    return static_cast<float>(5 + i * 7 % 350);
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
        if (turned) s->setRotation(turnOf(i));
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
    // The picture painted at (x, y), as the renderer draws a sprite.
    void image(cairo_surface_t* s, double x, double y) {
        cairo_set_source_surface(cr, s, x, y);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        cairo_paint(cr);
    }
    // The sprites of spriteScene(turned) at `scale`: each picture turned about its centre.
    void turnedSprites(cairo_surface_t* s, float scale) {
        clear();
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        for (int i = 0; i < 100; ++i) {
            Vec2 p = spot(i, 0);
            cairo_save(cr);
            cairo_translate(cr, p.x, H - p.y);
            cairo_rotate(cr, turnOf(i) * M_PI / 180);
            cairo_scale(cr, scale, scale);
            image(s, -w / 2.0, -h / 2.0);
            cairo_restore(cr);
        }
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

// 100 pieces of a 4 x 4 atlas of 96-pixel pictures, turned and shrunk as a skeleton's are.
Scene* atlasPieces(Texture2D* atlas) {
    auto* scene = Scene::create();
    for (int i = 0; i < 100; ++i) {
        const float x = static_cast<float>(i % 4 * 96), y = static_cast<float>(i / 4 % 4 * 96);
        auto* s = Sprite::createWithTexture(atlas, Rect(x, y, 96, 96));
        s->setPosition(spot(i, 0));
        s->setRotation(turnOf(i));
        s->setScale(0.9f);
        scene->addChild(s);
    }
    return scene;
}

// The largest difference of one channel between the renderer's frame and a cairo surface
// (both opaque, so premultiplying changes nothing).
int difference(const CairoRenderer& r, cairo_surface_t* s) {
    cairo_surface_flush(s);
    const Image img = r.toImage();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    int worst = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* a = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            uint32_t b;
            std::memcpy(&b, data + static_cast<size_t>(y) * stride + x * 4, 4);
            const int channels[3] = {static_cast<int>(b >> 16 & 255),
                                     static_cast<int>(b >> 8 & 255), static_cast<int>(b & 255)};
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(a[c] - channels[c]));
        }
    return worst;
}

int difference(const CairoRenderer& a, const CairoRenderer& b) {
    return compareImages(a.toImage(), b.toImage(), 255).maxChannelDelta;
}

void printDifference(int worst) {
    std::printf("%-34s largest channel difference %d of 255\n", "  same drawing:", worst);
}

// A case against a renderer drawing the same scene another way.
void pairRenderers(const char* name, Scene* scene, CairoRenderer& r, CairoRenderer& reference,
                   double goal) {
    bench::printPaired(
        name, bench::runPaired([&] { r.render(scene); }, [&] { reference.render(scene); }), goal);
    printDifference(difference(r, reference));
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
    CairoRenderer r(W, H), cairoSampled(W, H);
    cairoSampled.setSampleTurnedPictures(false);
    RawCairo raw;
    cairo_surface_t* itemSurface = CairoRenderer::surfaceOf(item);
    cairo_surface_t* bgSurface = CairoRenderer::surfaceOf(background);
    auto pairRaw = [&](const char* name, Scene* scene, const std::function<void()>& reference,
                       double goal) {
        bench::printPaired(name, bench::runPaired([&] { r.render(scene); }, reference), goal);
        printDifference(difference(r, raw.surface));
    };

    Scene* plain = spriteScene(item, 0, false);
    h.run(plain);
    pairRaw(
        "100 sprites, whole pixels / cairo", plain, [&] { raw.sprites(itemSurface, 0); }, 1.2);
    Scene* half = spriteScene(item, 0.5f, false);
    h.run(half);
    pairRaw(
        "100 sprites, half pixels / cairo", half, [&] { raw.sprites(itemSurface, 0.5f); }, 1.5);
    Scene* turned = spriteScene(item, 0, true);
    h.run(turned);
    pairRaw(
        "100 turned sprites / cairo", turned, [&] { raw.turnedSprites(itemSurface, 1); }, 1.0);
    for (Node* child : turned->getChildren())
        child->setScale(0.9f);
    pairRaw(
        "100 turned, shrunk / cairo", turned, [&] { raw.turnedSprites(itemSurface, 0.9f); }, 1.0);
    Texture2D* atlas = gradient(384, 384, 255);
    atlas->retain();
    Scene* pieces = atlasPieces(atlas);
    h.run(pieces);
    pairRenderers("100 atlas pieces / cairo padded", pieces, r, cairoSampled, 1.0);
    auto* bgScene = Scene::create();
    auto* bg = Sprite::createWithTexture(background);
    bg->setAnchorPoint(Vec2::ZERO);
    bgScene->addChild(bg);
    h.run(bgScene);
    pairRaw(
        "full-screen picture / cairo", bgScene,
        [&] {
            raw.clear();
            raw.image(bgSurface, 0, 0);
        },
        0);
    auto* sparks = Scene::create();
    if (auto* p = ParticleSnow::createWithTotalParticles(300)) {
        p->setPosition(W / 2.0f, H);
        sparks->addChild(p);
    }
    h.run(sparks);
    h.advance(6);  // the snow fills the screen
    pairRenderers("300 particles / cairo", sparks, r, cairoSampled, 1.0);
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
    bench::Paired m =
        bench::runPaired([&] { r.render(mixed); }, [&] { cairoSampled.render(mixed); });
    bench::printPaired("mixed frame / cairo", m, 1.0);
    printDifference(difference(r, cairoSampled));
    std::printf("%-34s %8.1f %% of the budget\n", "mixed frame",
                bench::percentile(m.a, 0.5) / kBudgetMs * 100);
    atlas->release();
    pageTurn(h, background, item);
    item->release();
    background->release();
    return 0;
}
