// Side-by-side timing for the benchmark programs: two sides run in alternating rounds (A B, then
// B A, ...) so that a busy machine slows both alike; each side reports the median of its rounds
// with the spread (25th-75th percentile), and the ratio is the median of the per-round ratios.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The calling thread's own processor time in ms: on a machine shared with other builds a frame's
// wall time mostly measures when the scheduler let the process run, not the frame's work.
inline double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    double pos = p * static_cast<double>(v.size() - 1);
    size_t i = static_cast<size_t>(pos);
    double f = pos - static_cast<double>(i);
    return i + 1 < v.size() ? v[i] * (1 - f) + v[i + 1] * f : v[i];
}

// Milliseconds per call of `f`, timed over `calls` calls.
inline double timeCalls(const std::function<void()>& f, int calls) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        f();
    std::chrono::duration<double, std::milli> d = std::chrono::steady_clock::now() - t0;
    return d.count() / calls;
}

struct Paired {
    std::vector<double> a, b, ratio;  // ms per call, per round
};

inline Paired runPaired(const std::function<void()>& a, const std::function<void()>& b,
                        int rounds = 21, int calls = 20) {
    a();  // warm caches on both sides
    b();
    Paired r;
    for (int i = 0; i < rounds; ++i) {
        double ta, tb;
        if (i % 2 == 0) {
            ta = timeCalls(a, calls);
            tb = timeCalls(b, calls);
        } else {
            tb = timeCalls(b, calls);
            ta = timeCalls(a, calls);
        }
        r.a.push_back(ta);
        r.b.push_back(tb);
        r.ratio.push_back(ta / tb);
    }
    return r;
}

// One line: "name | A median [p25-p75] | B median [p25-p75] | ratio [p25-p75] | goal | met".
// `goal` <= 0: no goal.
inline void printPaired(const std::string& name, const Paired& r, double goal) {
    double q = percentile(r.ratio, 0.5);
    std::printf("%-34s %8.3f ms [%.3f-%.3f]  %8.3f ms [%.3f-%.3f]  ratio %.2f [%.2f-%.2f]",
                name.c_str(), percentile(r.a, 0.5), percentile(r.a, 0.25), percentile(r.a, 0.75),
                percentile(r.b, 0.5), percentile(r.b, 0.25), percentile(r.b, 0.75), q,
                percentile(r.ratio, 0.25), percentile(r.ratio, 0.75));
    if (goal > 0) std::printf("  goal <= %.2f %s", goal, q <= goal ? "met" : "NOT MET");
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
