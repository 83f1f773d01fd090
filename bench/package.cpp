// The package unpacker and the downloader against their peers, the two sides of each pair run
// alternately (A B, then B A, ...) so that a change in the machine's load falls on both; every
// figure is the median of the runs with its spread (lowest to highest). Each run starts from an
// empty folder with its own copy of the input; nothing fsyncs on either side. Both sides are
// timed alike, as whole processes started without a shell: the library's side is this program
// run again with a command (`--unpack ZIP DIR`, `--fetch URL DIR`, `--job URL DIR`).
//
//   PN_BENCH_PACKAGE  the benchmark package (a zip named game_<Name>.zip, entries under
//   game_<Name>/) PN_BENCH_SMALL    a package of many small files, laid out the same way
//   PN_BENCH_URL      the benchmark package on a local server
//   PN_BENCH_BIG_URL  a large file on the same server, for the transfer alone
//   PN_BENCH_RUNS     runs per side (default 7)
// Prints one line per pair; with an argument, also writes them as tab-separated values there.
#include <fcntl.h>
#include <spawn.h>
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
#include "content/MyDownloader.h"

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

// One side of a pair: prepares its folder (untimed), then returns the seconds its work took,
// or a negative value when it failed.
struct Side {
    std::string name;
    std::function<double()> run;
};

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

// This program's path, to run the library's side as a process of its own.
std::string gSelf;

// Seconds a process took from its start to its end, or negative when it failed.
double timedProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    auto t0 = Clock::now();
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    int status = 0;
    if (started == 0) waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    posix_spawn_file_actions_destroy(&quiet);
    if (started != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "bench: failed: %s\n", args[0].c_str());
        return -1;
    }
    return s;
}

using Command = std::function<std::vector<std::string>(const std::string&, const std::string&)>;

// A side that unpacks its own copy of the package, named "package.zip" unless `keepName`.
Side unpackSide(const std::string& name, const std::string& pkg, bool keepName, Command command) {
    return {name, [=] {
                const std::string dir = freshDir();
                const std::string zip = dir + (keepName ? fs::path(pkg).filename().string()
                                                        : std::string("package.zip"));
                fs::copy_file(pkg, zip);
                return timedProcess(command(zip, dir));
            }};
}

// The library's unpacker (it also deletes its zip).
Side libraryUnpack(const std::string& pkg) {
    return unpackSide("uncompress", pkg, true, [](const std::string& zip, const std::string& dir) {
        return std::vector<std::string>{gSelf, "--unpack", zip, dir};
    });
}

// Info-ZIP's unzip, with its own inflate; it also restores each file's time and mode.
std::vector<std::string> unzipCommand(const std::string& zip, const std::string& dir) {
    return {"unzip", "-qo", zip, "-d", dir};
}
Side unzipUnpack(const std::string& pkg) {
    return unpackSide("unzip -qo", pkg, false, unzipCommand);
}

// libarchive's bsdtar, the quickest of the peers here.
std::vector<std::string> bsdtarCommand(const std::string& zip, const std::string& dir) {
    return {"bsdtar", "-xf", zip, "-C", dir};
}
Side bsdtarUnpack(const std::string& pkg) {
    return unpackSide("bsdtar -xf", pkg, false, bsdtarCommand);
}

// Python's zipfile on the system zlib, the interpreter's start-up counted as the other side's.
Side pythonUnpack(const std::string& pkg) {
    return unpackSide("zipfile", pkg, false, [](const std::string& zip, const std::string& dir) {
        return std::vector<std::string>{
            "/usr/bin/python3", "-c",
            "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])", zip, dir};
    });
}

// A partial of the first half of the file at url, made by a plain fetch of it (untimed).
void placeHalf(const std::string& url, const std::string& path) {
    run("curl -sSf -o " + quoted(path) + " " + quoted(url));
    fs::resize_file(path, fs::file_size(path) / 2);
}

Side libraryFetch(const std::string& url, bool fromHalf) {
    return {"downloader", [url, fromHalf] {
                const std::string dir = freshDir();
                if (fromHalf) placeHalf(url, pn::MyDownloader(url, dir).getZipPath());
                return timedProcess({gSelf, "--fetch", url, dir});
            }};
}

Side curlFetch(const std::string& url, bool fromHalf) {
    return {fromHalf ? "curl -C - -o" : "curl -o", [url, fromHalf] {
                const std::string dir = freshDir();
                const std::string file = dir + "package.zip";
                if (fromHalf) placeHalf(url, file);
                std::vector<std::string> args = {"curl", "-sSf"};
                if (fromHalf) args.insert(args.end(), {"-C", "-"});
                args.insert(args.end(), {"-o", file, url});
                return timedProcess(args);
            }};
}

// A peer's fetch and unpack: curl, then the unpacker, then the zip removed, as the library does.
Side peersJob(const std::string& url, const std::string& name, Command unpack) {
    return {"curl + " + name, [=] {
                const std::string dir = freshDir();
                const std::string zip = dir + "package.zip";
                const double fetch = timedProcess({"curl", "-sSf", "-o", zip, url});
                const double unpacked = fetch < 0 ? -1 : timedProcess(unpack(zip, dir));
                const double removed = unpacked < 0 ? -1 : timedProcess({"rm", zip});
                return removed < 0 ? -1 : fetch + unpacked + removed;
            }};
}

// The library's side of a pair, in this process: 0 when it did its work.
int librarySide(const std::string& command, const std::string& what, const std::string& dir) {
    if (command == "--unpack") {
        const std::string name = fs::path(what).filename().string();
        pn::MyDownloader d("http://127.0.0.1/" + name, dir);
        return d.uncompress(name) ? 0 : 1;
    }
    pn::MyDownloader d(what, dir);
    if (command == "--fetch") return d.fetch() ? 0 : 1;
    d.downloadAndUncompress();
    return !fs::exists(d.getZipPath()) && !fs::is_empty(dir) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    pn::setLogToStderr(false);
    if (argc == 4 && std::string(argv[1]).rfind("--", 0) == 0)
        return librarySide(argv[1], argv[2], argv[3]);
    gSelf = fs::canonical("/proc/self/exe").string();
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
        measure({"unpack " + label, "<= 1.00", libraryUnpack(file), bsdtarUnpack(file)}, runs);
    }
    if (!bigUrl.empty()) {
        measure({"transfer", "<= 1.00", libraryFetch(bigUrl, false), curlFetch(bigUrl, false)},
                runs);
        measure(
            {"resume from half", "<= 1.00", libraryFetch(bigUrl, true), curlFetch(bigUrl, true)},
            runs);
    }
    if (!url.empty()) {
        const Side job{"downloader", [url] {
                           const std::string dir = freshDir();
                           return timedProcess({gSelf, "--job", url, dir});
                       }};
        measure({"fetch and unpack", "<= 0.50", job, peersJob(url, "bsdtar", bsdtarCommand)}, runs);
        measure({"fetch and unpack", "", job, peersJob(url, "unzip", unzipCommand)}, runs);
    }
    if (argc > 1) {
        std::ofstream out(argv[1]);
        for (const auto& l : gLines)
            out << l << "\n";
    }
    return 0;
}
