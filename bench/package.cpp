// A content package (scripts/bench.sh makes a 50 MB one from the demo content) unpacked by the
// library and by Debian's unzip, and fetched from a local nginx by the downloader and by the
// curl command line, side by side in one run. Each iteration starts from an empty folder.
//   PN_BENCH_PACKAGE=path/to/package.zip PN_BENCH_URL=http://127.0.0.1:PORT/.../package.zip
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Log.h"
#include "core/Director.h"
#include "shell/MyDownloader.h"

namespace fs = std::filesystem;

namespace {

std::string env(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

// A private folder for the run, removed at exit.
struct WorkRoot {
    std::string path;
    WorkRoot() {
        char tmpl[] = "/tmp/pnbench-XXXXXX";
        path = mkdtemp(tmpl) ? tmpl : "/tmp/pnbench";
    }
    ~WorkRoot() { fs::remove_all(path); }
};

// A fresh, empty work folder (ends with a slash).
std::string freshDir() {
    static WorkRoot root;
    std::string dir = root.path + "/work/";
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) fprintf(stderr, "bench: failed: %s\n", command.c_str());
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool need(benchmark::State& state, const std::string& value, const char* what) {
    if (!value.empty()) return true;
    state.SkipWithError(what);
    return false;
}

void BM_UnpackLibrary(benchmark::State& state) {
    std::string pkg = env("PN_BENCH_PACKAGE");
    if (!need(state, pkg, "PN_BENCH_PACKAGE is not set")) return;
    pn::setLogToStderr(false);
    for (auto _ : state) {
        std::string dir = freshDir();
        fs::copy_file(pkg, dir + "package.zip");  // uncompress deletes its zip
        auto t0 = std::chrono::steady_clock::now();
        MyDownloader d("http://127.0.0.1/package.zip", dir);
        if (!d.uncompress("package.zip")) state.SkipWithError("uncompress failed");
        state.SetIterationTime(seconds(t0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(pkg)));
}
BENCHMARK(BM_UnpackLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_UnpackUnzipCommand(benchmark::State& state) {
    std::string pkg = env("PN_BENCH_PACKAGE");
    if (!need(state, pkg, "PN_BENCH_PACKAGE is not set")) return;
    for (auto _ : state) {
        std::string dir = freshDir();
        fs::copy_file(pkg, dir + "package.zip");
        auto t0 = std::chrono::steady_clock::now();
        run("unzip -qo '" + dir + "package.zip' -d '" + dir + "'");
        state.SetIterationTime(seconds(t0));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(pkg)));
}
BENCHMARK(BM_UnpackUnzipCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The downloader's whole job: transfer, then unpacking.
void BM_DownloadLibrary(benchmark::State& state) {
    std::string url = env("PN_BENCH_URL");
    if (!need(state, url, "PN_BENCH_URL is not set")) return;
    pn::setLogToStderr(false);
    for (auto _ : state) {
        std::string dir = freshDir();
        auto t0 = std::chrono::steady_clock::now();
        {
            MyDownloader d(url, dir);
            d.downloadAndUncompress();
        }
        state.SetIterationTime(seconds(t0));
        // Outcomes queue up for the main thread; nobody listens here.
        pn::Director::getInstance()->mainLoop(0);
        if (!fs::exists(dir) || fs::is_empty(dir)) state.SkipWithError("download failed");
    }
}
BENCHMARK(BM_DownloadLibrary)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_DownloadCurlThenUnzip(benchmark::State& state) {
    std::string url = env("PN_BENCH_URL");
    if (!need(state, url, "PN_BENCH_URL is not set")) return;
    for (auto _ : state) {
        std::string dir = freshDir();
        auto t0 = std::chrono::steady_clock::now();
        run("curl -sSf -o '" + dir + "package.zip' '" + url + "' && unzip -qo '" + dir +
            "package.zip' -d '" + dir + "' && rm '" + dir + "package.zip'");
        state.SetIterationTime(seconds(t0));
    }
}
BENCHMARK(BM_DownloadCurlThenUnzip)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_DownloadCurlOnly(benchmark::State& state) {
    std::string url = env("PN_BENCH_URL");
    if (!need(state, url, "PN_BENCH_URL is not set")) return;
    for (auto _ : state) {
        std::string dir = freshDir();
        auto t0 = std::chrono::steady_clock::now();
        run("curl -sSf -o '" + dir + "package.zip' '" + url + "'");
        state.SetIterationTime(seconds(t0));
    }
}
BENCHMARK(BM_DownloadCurlOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
