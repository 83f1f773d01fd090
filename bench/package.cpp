// The package unpacker and the downloader against their peers, the two sides of each pair run
// alternately (A B, then B A, ...) so that a change in the machine's load falls on both; every
// figure is the median of the runs with its spread (lowest to highest). Each run starts from an
// empty folder with its own copy of the input; nothing fsyncs on either side.
//
//   PN_BENCH_PACKAGE  the benchmark package (a zip named game_<Name>.zip, entries under
//   game_<Name>/) PN_BENCH_SMALL    a package of many small files, laid out the same way
//   PN_BENCH_URL      the benchmark package on a local server
//   PN_BENCH_BIG_URL  a large file on the same server, for the transfer alone
//   PN_BENCH_RUNS     runs per side (default 7)
// Prints one line per pair; with an argument, also writes them as tab-separated values there.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "shell/MyDownloader.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

std::string workRoot() {
    static std::string root = [] {
        char tmpl[] = "/tmp/pnbench-XXXXXX";
        std::string r = mkdtemp(tmpl) ? tmpl : "/tmp/pnbench";
        std::atexit([] { fs::remove_all(workRoot()); });
        return r;
    }();
    return root;
}

// A fresh, empty folder for one run (ends with a slash).
std::string freshDir() {
    std::string dir = workRoot() + "/work/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

bool run(const std::string& command) {
    if (std::system(command.c_str()) == 0) return true;
    fprintf(stderr, "bench: failed: %s\n", command.c_str());
    return false;
}

// What a command printed on its standard output.
std::string output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p))
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

// One side of a pair: prepares its folder (untimed), then returns the seconds its work took,
// or a negative value when it failed.
struct Side {
    std::string name;
    std::function<double()> run;
};

double timed(const std::function<bool()>& work) {
    auto t0 = Clock::now();
    bool ok = work();
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    return ok ? s : -1;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    Spread s;
    if (v.empty()) return s;
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    s.low = v.front();
    s.high = v.back();
    return s;
}

struct Pair {
    std::string what;
    std::string goal;  // e.g. "<= 0.67" (library / peer)
    Side a, b;
};

std::vector<std::string> gLines;

void measure(const Pair& p, int runs) {
    std::vector<double> ta, tb;
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        const bool aFirst = i % 2 == 0;
        for (int k = 0; k < 2; ++k) {
            const bool doA = (k == 0) == aFirst;
            double t = doA ? p.a.run() : p.b.run();
            if (t < 0) failed = true;
            (doA ? ta : tb).push_back(t);
            // Progress calls the downloader queued for a main thread that is not running here.
            pn::Director::getInstance()->mainLoop(0);
        }
    }
    char line[512];
    if (failed) {
        std::snprintf(line, sizeof line, "%s\tfailed\t\t\t\t\t\t%s", p.what.c_str(),
                      p.goal.c_str());
    } else {
        Spread sa = spreadOf(ta), sb = spreadOf(tb);
        std::snprintf(line, sizeof line, "%s\t%s\t%.1f\t%.1f-%.1f\t%s\t%.1f\t%.1f-%.1f\t%.2f\t%s",
                      p.what.c_str(), p.a.name.c_str(), sa.median * 1e3, sa.low * 1e3,
                      sa.high * 1e3, p.b.name.c_str(), sb.median * 1e3, sb.low * 1e3, sb.high * 1e3,
                      sa.median / sb.median, p.goal.c_str());
    }
    gLines.push_back(line);
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The library's unpacker on its own copy of the package.
Side libraryUnpack(const std::string& pkg) {
    return {"uncompress", [pkg] {
                const std::string dir = freshDir();
                const std::string name = fs::path(pkg).filename().string();
                fs::copy_file(pkg, dir + name);
                return timed([&] {
                    MyDownloader d("http://127.0.0.1/" + name, dir);
                    return d.uncompress(name);
                });
            }};
}

// Info-ZIP's unzip: a process of its own, with its own inflate; it also restores each file's
// time and mode.
Side unzipUnpack(const std::string& pkg) {
    return {"unzip -qo", [pkg] {
                const std::string dir = freshDir();
                fs::copy_file(pkg, dir + "package.zip");
                return timed([&] {
                    return run("unzip -qo " + quoted(dir + "package.zip") + " -d " + quoted(dir));
                });
            }};
}

// Python's zipfile on the system zlib, timed inside the interpreter (its start-up not counted).
Side pythonUnpack(const std::string& pkg) {
    return {"zipfile", [pkg] {
                const std::string dir = freshDir();
                fs::copy_file(pkg, dir + "package.zip");
                const std::string out = output(
                    "/usr/bin/python3 -c 'import sys, time, zipfile\n"
                    "t = time.perf_counter()\n"
                    "zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])\n"
                    "print(time.perf_counter() - t)' " +
                    quoted(dir + "package.zip") + " " + quoted(dir));
                return out.empty() ? -1.0 : std::atof(out.c_str());
            }};
}

// A partial of the first half of the file at url, made by a plain fetch of it (untimed).
void placeHalf(const std::string& url, const std::string& path) {
    run("curl -sSf -o " + quoted(path) + " " + quoted(url));
    fs::resize_file(path, fs::file_size(path) / 2);
}

Side libraryFetch(const std::string& url, bool fromHalf) {
    return {"downloader", [url, fromHalf] {
                const std::string dir = freshDir();
                MyDownloader d(url, dir);
                if (fromHalf) placeHalf(url, d.getZipPath());
                return timed([&] { return d.fetch(); });
            }};
}

Side curlFetch(const std::string& url, bool fromHalf) {
    return {fromHalf ? "curl -C - -o" : "curl -o", [url, fromHalf] {
                const std::string dir = freshDir();
                const std::string file = dir + "package.zip";
                if (fromHalf) placeHalf(url, file);
                return timed([&] {
                    return run(std::string("curl -sSf ") + (fromHalf ? "-C - " : "") + "-o " +
                               quoted(file) + " " + quoted(url));
                });
            }};
}

}  // namespace

int main(int argc, char** argv) {
    pn::setLogToStderr(false);
    const int runs =
        std::max(1, std::atoi(env("PN_BENCH_RUNS").empty() ? "7" : env("PN_BENCH_RUNS").c_str()));
    const std::string pkg = env("PN_BENCH_PACKAGE"), small = env("PN_BENCH_SMALL");
    const std::string url = env("PN_BENCH_URL"), bigUrl = env("PN_BENCH_BIG_URL");
    std::printf("what\tside A\tA median ms\tA spread\tside B\tB median ms\tB spread\tA/B\tgoal\n");
    for (const auto& [label, file] :
         {std::pair<std::string, std::string>{"package", pkg}, {"small files", small}}) {
        if (file.empty()) continue;
        measure({"unpack " + label, "<= 0.67", libraryUnpack(file), pythonUnpack(file)}, runs);
        measure({"unpack " + label, "<= 0.50", libraryUnpack(file), unzipUnpack(file)}, runs);
    }
    if (!bigUrl.empty()) {
        measure({"transfer", "<= 1.00", libraryFetch(bigUrl, false), curlFetch(bigUrl, false)},
                runs);
        measure(
            {"resume from half", "<= 1.00", libraryFetch(bigUrl, true), curlFetch(bigUrl, true)},
            runs);
    }
    if (!url.empty()) {
        Side job{"downloader", [url] {
                     const std::string dir = freshDir();
                     return timed([&] {
                         MyDownloader d(url, dir);
                         d.downloadAndUncompress();
                         return !fs::exists(d.getZipPath()) && !fs::is_empty(dir);
                     });
                 }};
        Side peers{"curl + unzip", [url] {
                       const std::string dir = freshDir();
                       return timed([&] {
                           return run("curl -sSf -o " + quoted(dir + "package.zip") + " " +
                                      quoted(url) + " && unzip -qo " + quoted(dir + "package.zip") +
                                      " -d " + quoted(dir) + " && rm " +
                                      quoted(dir + "package.zip"));
                       });
                   }};
        measure({"fetch and unpack", "", job, peers}, runs);
    }
    if (argc > 1) {
        std::ofstream out(argv[1]);
        for (const auto& l : gLines)
            out << l << "\n";
    }
    return 0;
}
