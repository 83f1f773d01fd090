// Every play script of scripts/play/ run in-process from packaged demo content, each frame timed
// as a window shows it: the update (Director::mainLoop) plus a software render of the running
// scene at 1024 x 614. Reports per key the first frame, the median, 95th percentile and worst of
// the frames after it (and of the page-turn frames alone), and the launch to the first frame
// that shows the routed scene (neither the loading scene nor a transition): its virtual time
// and the computing time to get there. Each script runs PN_BENCH_ROUNDS times (default 3), the
// keys taking turns; figures are medians over the rounds with their range. Caches are emptied
// before every launch, so each run decodes its pictures as a fresh process does. Each frame is
// timed twice: on the wall clock, as a window sees it, and in the main thread's processor time,
// which on a machine shared with other work says what the frame itself cost (work handed to a
// worker thread and waited for shows only on the wall clock). Frames run back to back, except
// while pictures are being decoded on the workers: then each frame starts no earlier than 1/60 s
// after the one before, as a display paces them, so that the workers have the time they would
// have in the app (back to back, a 2 s fade passes in a tenth of a second of wall time).
// The main thread's processor time leaves out the decode workers: their time (the process's
// processor time less the main thread's) is reported beside it.
//   bench_play [KEY...]      (default: every script in scripts/play/ whose scene this build has)
//   bench_play --screens [KEY...]
//                            each script on every backend built, at the design size 1024 x 614
//                            and at a phone's 2340 x 1080 (AppEntry::setScreenSize; the
//                            director's renderer draws the frames and the render textures, as in
//                            the player): per key the main thread's processor time per frame,
//                            median and worst after the first frame, and for the GLES backend
//                            the median and worst per frame of each of its counters (draw calls,
//                            texture-and-blend runs, uploads and their bytes, state changes by
//                            kind, framebuffer switches), with the goals: at most one draw call
//                            per run; GLES at 2340 x 1080 within the software backend's
//                            processor time at 1024 x 614, every key. The processor time of the
//                            other threads (decode workers; for GLES also the driver's own
//                            threads, llvmpipe's rasteriser standing in for a GPU) is beside it.
//   PN_BENCH_FRAMES=DIR      writes DIR/KEY.tsv of the first round: each frame's virtual time,
//                            processor and wall milliseconds (the plot page of scripts/bench.sh)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchApp.h"
#include "Paired.h"
#include "Runner.h"
#include "Script.h"
#include "Trace.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#ifdef PLAYNEST_HAVE_GLES
#include "gles/GlesRenderer.h"
#endif
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "nodes/TextureDecode.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#include "shell/AppEntry.h"
#include "shell/ContentRouter.h"

using namespace pn;
namespace fs = std::filesystem;

namespace {

const double kBudgetMs = 1000.0 / 60.0;
// A game's heaviest frame stays under half the budget.
const double kHalfBudgetMs = kBudgetMs / 2;
// PN_BENCH_VERBOSE: list the first frame and every frame over the budget on the wall clock or
// over half of it in processor time.
const bool verbose = getenv("PN_BENCH_VERBOSE") != nullptr;

// A backend drawing a screen of w x h pixels.
struct Screen {
    const char* backend;
    int w, h;
    std::string name() const {
        return std::string(backend) + " " + std::to_string(w) + "x" + std::to_string(h);
    }
};
const Screen kDesignScreen{"software", AppEntry::kDesignWidth, AppEntry::kDesignHeight};

#ifdef PLAYNEST_HAVE_GLES
// The GLES renderer's counters, as reported.
struct CounterField {
    const char* name;
    unsigned long (*get)(const GlesRenderer::Counters&);
};
const CounterField kCounters[] = {
    {"draw calls", [](const GlesRenderer::Counters& c) { return c.drawCalls; }},
    {"texture-and-blend runs", [](const GlesRenderer::Counters& c) { return c.runs; }},
    {"texture uploads", [](const GlesRenderer::Counters& c) { return c.textures.uploads; }},
    {"uploaded KB", [](const GlesRenderer::Counters& c) { return c.textures.bytes / 1024; }},
    {"state changes", [](const GlesRenderer::Counters& c) { return c.stateChanges(); }},
    {"program binds", [](const GlesRenderer::Counters& c) { return c.programBinds; }},
    {"blend changes", [](const GlesRenderer::Counters& c) { return c.blendChanges; }},
    {"texture binds", [](const GlesRenderer::Counters& c) { return c.textureBinds; }},
    {"scissor changes", [](const GlesRenderer::Counters& c) { return c.scissorChanges; }},
    {"stencil changes", [](const GlesRenderer::Counters& c) { return c.stencilChanges; }},
    {"framebuffer switches", [](const GlesRenderer::Counters& c) { return c.framebufferSwitches; }},
};
constexpr size_t kCounterCount = sizeof(kCounters) / sizeof(kCounters[0]);
#else
constexpr size_t kCounterCount = 0;
#endif

struct Run {
    double first = 0;           // ms, update + render of the first frame
    std::vector<double> rest;   // ms, every later frame
    std::vector<double> cpu;    // ms of the main thread's processor time, every later frame
    std::vector<double> turns;  // ms, the page-turn frames
    double worstAt = 0;         // virtual time of the worst later frame
    double worstCpuAt = 0;      // virtual time of the later frame of most processor time
    double routedAt = -1;       // virtual seconds to the first frame of the routed scene
    double routedMs = 0;        // computing time from the launch call to that frame drawn
    int frames = 0;
    int paced = 0;  // frames that waited for their display slot while pictures were decoding
    double mainCpu = 0, workersCpu = 0;  // ms of processor time over the run, by thread
    // The GLES renderer's counters of every later frame (kCounters), and the largest ratio of
    // draw calls to runs of one frame.
    std::vector<std::vector<double>> counters;
    double worstCallsPerRun = 0;
    bool drawn = true;  // false when the screen's backend could not run
    struct Frame {
        double at, cpu, wall;
    };
    std::vector<Frame> timeline;  // every frame, the first included
};

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void writeTimeline(const std::string& key, const Run& run) {
    const char* dir = getenv("PN_BENCH_FRAMES");
    if (!dir) return;
    std::ofstream out(std::string(dir) + "/" + key + ".tsv");
    out << "t\tcpu_ms\twall_ms\n";
    for (const Run::Frame& f : run.timeline)
        out << f.at << "\t" << f.cpu << "\t" << f.wall << "\n";
}

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

Run play(const std::string& key, const std::vector<player::Step>& steps,
         const Screen& on = kDesignScreen) {
    TextureCache::getInstance()->removeAllTextures();
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    Run run;
    auto* d = Director::getInstance();
    // The director's renderer draws the frames and the render textures, as in the player.
    d->setRenderer(createRenderer(on.backend, on.w, on.h,
                                  Size(AppEntry::kDesignWidth, AppEntry::kDesignHeight)));
    Renderer& screen = *d->getRenderer();
    run.counters.resize(kCounterCount);
#ifdef PLAYNEST_HAVE_GLES
    auto* gles = dynamic_cast<GlesRenderer*>(&screen);
    GlesRenderer::Counters before;
    if (std::string(on.backend) == "gles" && !gles) {
        run.drawn = false;
        return run;
    }
#endif
    const double process0 = processCpuMs(), main0 = bench::threadCpuMs();
    // The processor time of the run, split into the main thread's and the workers'.
    auto account = [&] {
        run.mainCpu = bench::threadCpuMs() - main0;
        run.workersCpu = processCpuMs() - process0 - run.mainCpu;
    };
    auto start = std::chrono::steady_clock::now();
    AppEntry& app = bench::launch(key, on.w, on.h);
    // The player's own steps, so node-aimed taps and drags find their nodes as in a real run;
    // snapshots and dumps go to the scratch folder, between frames.
    player::Trace trace("");
    static FILE* quiet = std::fopen("/dev/null", "w");
    player::Runner runner(bench::writableDir(), 1.0 / 60.0, trace, app, quiet);
    Scene* loading = nullptr;
    double worst = -1, worstCpu = -1;
    const auto slot = std::chrono::microseconds(16667);
    auto lastStart = std::chrono::steady_clock::now();
    double waited = 0;  // ms slept for display slots, left out of the launch's computing time
    auto frame = [&] {
        if (run.frames > 0 && decodepool::busy() > 0) {
            auto due = lastStart + slot;
            if (std::chrono::steady_clock::now() < due) {
                auto w0 = std::chrono::steady_clock::now();
                std::this_thread::sleep_until(due);
                waited += msSince(w0);
                ++run.paced;
            }
        }
        auto t0 = std::chrono::steady_clock::now();
        lastStart = t0;
#ifdef PLAYNEST_HAVE_GLES
        if (gles) before = gles->counters();
#endif
        double c0 = bench::threadCpuMs();
        d->mainLoop(1.0f / 60.0f);
        double updateMs = msSince(t0), updateCpu = bench::threadCpuMs() - c0;
        Scene* s = d->getRunningScene();
        if (s && !d->hasEnded()) renderFrame(screen, s);
        double ms = msSince(t0), cpu = bench::threadCpuMs() - c0;
#ifdef PLAYNEST_HAVE_GLES
        if (gles && run.frames > 0) {
            // Everything of the frame: the update's render textures and the frame's drawing.
            GlesRenderer::Counters c = gles->counters() - before;
            for (size_t i = 0; i < kCounterCount; ++i)
                run.counters[i].push_back(static_cast<double>(kCounters[i].get(c)));
            if (c.runs > 0)
                run.worstCallsPerRun =
                    std::max(run.worstCallsPerRun,
                             static_cast<double>(c.drawCalls) / static_cast<double>(c.runs));
        }
#endif
        run.timeline.push_back({d->getTotalTime(), cpu, ms});
        if (verbose && (ms > kBudgetMs || cpu > kHalfBudgetMs || run.frames == 0))
            std::printf(
                "  frame %d at %.2f s: update %.2f ms, render %.2f ms; processor %.2f + %.2f "
                "ms%s\n",
                run.frames, d->getTotalTime(), updateMs, ms - updateMs, updateCpu, cpu - updateCpu,
                dynamic_cast<TransitionPageTurn*>(s) ? " (page turn)" : "");
        if (run.frames == 0) {
            run.first = ms;
            loading = s;
        } else {
            run.rest.push_back(ms);
            run.cpu.push_back(cpu);
            if (ms > worst) {
                worst = ms;
                run.worstAt = d->getTotalTime();
            }
            if (cpu > worstCpu) {
                worstCpu = cpu;
                run.worstCpuAt = d->getTotalTime();
            }
            if (dynamic_cast<TransitionPageTurn*>(s)) run.turns.push_back(ms);
        }
        if (run.routedAt < 0 && s && s != loading && !dynamic_cast<TransitionScene*>(s)) {
            run.routedAt = d->getTotalTime();
            run.routedMs = msSince(start) - waited;
        }
        ++run.frames;
    };
    size_t next = 0;
    while (!d->hasEnded()) {
        while (!runner.busy() && next < steps.size()) {
            auto result = runner.begin(steps[next++]);
            if (result == player::Runner::Result::Fail)
                std::fprintf(stderr, "bench_play: %s: %s\n", key.c_str(), runner.error().c_str());
            if (result != player::Runner::Result::Go || d->hasEnded()) {
                account();
                return run;
            }
        }
        if (!runner.busy()) break;  // the script's end is the run's
        frame();
        if (runner.frameDone(1.0 / 60.0) == player::Runner::Result::Fail) {
            std::fprintf(stderr, "bench_play: %s: %s\n", key.c_str(), runner.error().c_str());
            break;
        }
    }
    account();
    return run;
}

std::vector<player::Step> readScript(const std::string& path) {
    std::ifstream in(path);
    std::vector<player::Step> steps;
    std::string line, err;
    for (int n = 1; std::getline(in, line); ++n)
        if (auto s = player::parseStep(line, n, err)) steps.push_back(*s);
    return steps;
}

// "median [min-max]" of one figure over the rounds.
std::string spread(const std::vector<double>& v, const char* fmt = "%.2f") {
    char a[32], b[32], c[32], out[128];
    std::snprintf(a, sizeof a, fmt, bench::percentile(v, 0.5));
    std::snprintf(b, sizeof b, fmt, bench::percentile(v, 0));
    std::snprintf(c, sizeof c, fmt, bench::percentile(v, 1));
    std::snprintf(out, sizeof out, "%s [%s-%s]", a, b, c);
    return out;
}

double worstOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// The --screens report: every key on every screen, the rounds taking turns as in the default
// report; figures are medians over the rounds.
void screensReport(const std::vector<std::string>& playable, const std::string& dir, int rounds) {
    std::vector<Screen> screens = {{"software", 1024, 614}, {"software", 2340, 1080}};
#ifdef PLAYNEST_HAVE_GLES
    screens.push_back({"gles", 1024, 614});
    screens.push_back({"gles", 2340, 1080});
#endif
    // PN_BENCH_SCREENS=software-1024x614,gles-2340x1080,... runs only those.
    if (const char* only = getenv("PN_BENCH_SCREENS")) {
        std::string list = std::string(",") + only + ",";
        std::vector<Screen> kept;
        for (const Screen& sc : screens) {
            std::string name = sc.name();
            name[name.find(' ')] = '-';
            if (list.find("," + name + ",") != std::string::npos) kept.push_back(sc);
        }
        screens = kept;
    }
    // runs[key][screen], one per round
    std::vector<std::vector<std::vector<Run>>> runs(playable.size(),
                                                    std::vector<std::vector<Run>>(screens.size()));
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < playable.size(); ++i) {
            size_t k = (i + static_cast<size_t>(r)) % playable.size();
            std::vector<player::Step> steps = readScript(dir + playable[k] + ".txt");
            for (size_t sc = 0; sc < screens.size(); ++sc)
                runs[k][sc].push_back(play(playable[k], steps, screens[sc]));
        }
    std::printf(
        "screens: processor time of the main thread per frame after the first (ms), median / "
        "worst; median [min-max] over %d rounds\n",
        rounds);
    // The goals over every key: GLES at the phone's size within the software backend at the
    // design size (median and worst frame), and at most one draw call per run.
    int keysMedianMet = 0, keysWorstMet = 0, keysCallsMet = 0, keysCompared = 0;
    for (size_t k = 0; k < playable.size(); ++k) {
        std::printf("%s\n", playable[k].c_str());
        std::vector<double> medianOf(screens.size()), worstOfScreen(screens.size());
        for (size_t sc = 0; sc < screens.size(); ++sc) {
            std::vector<double> med, worst, other;
            const std::vector<Run>& rs = runs[k][sc];
            if (!rs.front().drawn) {
                std::printf("  %-18s cannot run here\n", screens[sc].name().c_str());
                continue;
            }
            for (const Run& r : rs) {
                med.push_back(bench::percentile(r.cpu, 0.5));
                worst.push_back(worstOf(r.cpu));
                other.push_back(r.workersCpu);
            }
            medianOf[sc] = bench::percentile(med, 0.5);
            worstOfScreen[sc] = bench::percentile(worst, 0.5);
            std::printf("  %-18s %s / %s ms (%d frames); other threads %s ms over the run\n",
                        screens[sc].name().c_str(), spread(med).c_str(), spread(worst).c_str(),
                        rs.front().frames, spread(other, "%.0f").c_str());
            if (rs.front().counters.empty() || rs.front().counters[0].empty()) continue;
            std::string line = "    per frame, median / worst:";
            for (size_t i = 0; i < kCounterCount; ++i) {
                std::vector<double> m, w;
                for (const Run& r : rs) {
                    m.push_back(bench::percentile(r.counters[i], 0.5));
                    w.push_back(worstOf(r.counters[i]));
                }
#ifdef PLAYNEST_HAVE_GLES
                char part[96];
                std::snprintf(part, sizeof part, "%s %s %.0f / %.0f", i ? "," : "",
                              kCounters[i].name, bench::percentile(m, 0.5),
                              bench::percentile(w, 0.5));
                line += part;
#endif
            }
            std::printf("%s\n", line.c_str());
            std::vector<double> ratio;
            for (const Run& r : rs)
                ratio.push_back(r.worstCallsPerRun);
            double worstRatio = worstOf(ratio);
            keysCallsMet += worstRatio <= 1.0;
            std::printf(
                "    goal at most one draw call per run: worst frame %.2f calls per run %s\n",
                worstRatio, worstRatio <= 1.0 ? "met" : "NOT MET");
        }
        // GLES at the phone's size against the software backend at the design size.
        if (screens.size() == 4 && runs[k][3].front().drawn) {  // all four, in order
            ++keysCompared;
            bool medianMet = medianOf[3] <= medianOf[0],
                 worstMet = worstOfScreen[3] <= worstOfScreen[0];
            keysMedianMet += medianMet;
            keysWorstMet += worstMet;
            std::printf(
                "  goal gles 2340x1080 <= software 1024x614: median %.2f <= %.2f %s, worst %.2f <= "
                "%.2f %s (software 2340x1080 beside it: %.2f / %.2f)\n",
                medianOf[3], medianOf[0], medianMet ? "met" : "NOT MET", worstOfScreen[3],
                worstOfScreen[0], worstMet ? "met" : "NOT MET", medianOf[1], worstOfScreen[1]);
        }
        std::fflush(stdout);
    }
    std::printf(
        "screens: goals over %zu keys: gles 2340x1080 within software 1024x614 by the median frame "
        "in %d of %d, by the worst frame in %d of %d; at most one draw call per run in %d of %d "
        "gles runs\n",
        playable.size(), keysMedianMet, keysCompared, keysWorstMet, keysCompared, keysCallsMet,
        2 * keysCompared);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = std::string(PLAYNEST_SOURCE_DIR) + "/scripts/play/";
    std::vector<std::string> keys;
    bool screens = argc > 1 && std::string(argv[1]) == "--screens";
    for (int i = screens ? 2 : 1; i < argc; ++i)
        keys.push_back(argv[i]);
    if (keys.empty())
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".txt") keys.push_back(e.path().stem().string());
    std::sort(keys.begin(), keys.end());
    std::vector<std::string> playable;
    for (const auto& k : keys)
        if (router::sceneFactory(router::routeFor(k).sceneName) && fs::exists(dir + k + ".txt"))
            playable.push_back(k);
    int rounds = getenv("PN_BENCH_ROUNDS") ? std::max(1, atoi(getenv("PN_BENCH_ROUNDS"))) : 3;
    if (screens) {
        screensReport(playable, dir, rounds);
        Director::getInstance()->reset();
        HostBridge::setInstance(nullptr);
        fs::remove_all(bench::writableDir());
        fflush(stdout);
        _exit(0);
    }
    std::vector<std::vector<Run>> runs(playable.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < playable.size(); ++i) {
            size_t k = (i + static_cast<size_t>(r)) % playable.size();  // keys take turns
            runs[k].push_back(play(playable[k], readScript(dir + playable[k] + ".txt")));
            if (r == 0) writeTimeline(playable[k], runs[k].back());
        }

    std::printf("frames of update + render (ms); median [min-max] over %d rounds\n", rounds);
    for (size_t k = 0; k < playable.size(); ++k) {
        std::vector<double> first, med, p95, worst, worstAt, ratio, tMed, tP95, tWorst, routedAt,
            routedMs, paced, over, cMed, cP95, cWorst, cWorstAt, cOver, cOverHalf, mainCpu,
            workersCpu;
        int frames = 0;
        for (const Run& r : runs[k]) {
            double m = bench::percentile(r.rest, 0.5);
            first.push_back(r.first);
            med.push_back(m);
            p95.push_back(bench::percentile(r.rest, 0.95));
            double w = r.rest.empty() ? 0 : *std::max_element(r.rest.begin(), r.rest.end());
            worst.push_back(w);
            worstAt.push_back(r.worstAt);
            ratio.push_back(m > 0 ? r.first / m : 0);
            int n = 0;
            for (double f : r.rest)
                n += f > kBudgetMs;
            over.push_back(n);
            if (!r.turns.empty()) {
                tMed.push_back(bench::percentile(r.turns, 0.5));
                tP95.push_back(bench::percentile(r.turns, 0.95));
                tWorst.push_back(*std::max_element(r.turns.begin(), r.turns.end()));
            }
            cMed.push_back(bench::percentile(r.cpu, 0.5));
            cP95.push_back(bench::percentile(r.cpu, 0.95));
            cWorst.push_back(r.cpu.empty() ? 0 : *std::max_element(r.cpu.begin(), r.cpu.end()));
            cWorstAt.push_back(r.worstCpuAt);
            int full = 0, half = 0;
            for (double f : r.cpu) {
                full += f > kBudgetMs;
                half += f > kHalfBudgetMs;
            }
            cOver.push_back(full);
            cOverHalf.push_back(half);
            routedAt.push_back(r.routedAt);
            routedMs.push_back(r.routedMs);
            paced.push_back(r.paced);
            mainCpu.push_back(r.mainCpu);
            workersCpu.push_back(r.workersCpu);
            frames = r.frames;
        }
        double w = bench::percentile(worst, 0.5), ra = bench::percentile(ratio, 0.5);
        std::printf("%s (%d frames)\n", playable[k].c_str(), frames);
        std::printf(
            "  first frame %s, median %s, 95th %s, worst %s at %s s; %s frames over "
            "16.7 ms\n",
            spread(first).c_str(), spread(med).c_str(), spread(p95).c_str(), spread(worst).c_str(),
            spread(worstAt, "%.1f").c_str(), spread(over, "%.0f").c_str());
        std::printf(
            "  processor time: median %s, 95th %s, worst %s at %s s; %s frames over 16.7 ms, %s "
            "over 8.35 ms\n",
            spread(cMed).c_str(), spread(cP95).c_str(), spread(cWorst).c_str(),
            spread(cWorstAt, "%.1f").c_str(), spread(cOver, "%.0f").c_str(),
            spread(cOverHalf, "%.0f").c_str());
        std::printf(
            "  processor time of the whole run: main thread %s ms, decode workers %s ms beside "
            "it\n",
            spread(mainCpu, "%.1f").c_str(), spread(workersCpu, "%.1f").c_str());
        std::printf("  goal worst after the first <= 16.7 ms: %.2f ms (%.0f %% of the budget) %s\n",
                    w, w / kBudgetMs * 100, w <= kBudgetMs ? "met" : "NOT MET");
        std::printf("  goal first <= 1.5 x median: %.2f x %s\n", ra, ra <= 1.5 ? "met" : "NOT MET");
        if (!tWorst.empty())
            std::printf(
                "  page-turn frames: median %s, 95th %s, worst %s (%.0f %% of the budget)\n",
                spread(tMed).c_str(), spread(tP95).c_str(), spread(tWorst).c_str(),
                bench::percentile(tWorst, 0.5) / kBudgetMs * 100);
        std::printf(
            "  launch to the first frame of the routed scene: %s s of play, %s ms of "
            "computing; %s frames paced while pictures were decoding\n",
            spread(routedAt).c_str(), spread(routedMs, "%.1f").c_str(),
            spread(paced, "%.0f").c_str());
        std::fflush(stdout);
    }
    Director::getInstance()->reset();
    HostBridge::setInstance(nullptr);
    fs::remove_all(bench::writableDir());
    fflush(stdout);
    _exit(0);
}
