// The package downloader against real servers: nginx for sound packages and resumes, and a
// small fault-injecting server for what nginx will not do (drops, stalls, error pages, ...).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Scene.h"
#include "platform/Process.h"
#include "platform/UserDefault.h"
#include "content/MyDownloader.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

using pn::test::freePort;
using pn::test::readFile;

// Returns 0 for a missing file as well as for an empty one, because the error_code overload does
// not throw. A check for more than 0 bytes therefore also proves that the file exists.
uintmax_t onDisk(const std::string& path) {
    std::error_code ec;
    uintmax_t n = fs::file_size(path, ec);
    return ec ? 0 : n;
}

// Replaces any earlier content; binary mode keeps the bytes of packages as they are. ofstream
// creates no folders, so callers make the parent directory first.
void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

// Output of servers and fixture scripts is added to one log per test run.
pid_t spawn(const std::vector<std::string>& args, const std::string& logPath) {
    return pn::process::spawn(args, {logPath, "", true});
}

using pn::process::exited;
using pn::process::stop;

// The search goes on behind the inserted text, so a `to` that contains `from` is not expanded
// again: replacing "a" by "aa" in "aba" gives "aabaa". `from` must not be empty, since an empty
// string is found at every position and the loop would not end.
void replaceAll(std::string& s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

// nginx and the fault server, one pair per test process, under a private folder of the build.
class Servers : public ::testing::Environment {
  public:
    // Null until SetUp() has run. Code that runs while the test table is being built must not use
    // it, which is why the rows hold functions instead of finished addresses.
    static Servers* get() { return instance; }

    std::string run;  // private folder of this process
    std::string www;  // served root: www/Interactive_data/*.zip, www/expected/...
    // Stays -1 until startNginx() has seen the port accept a connection.
    int nginxPort = -1;
    int faultPort = -1;
    // HTTPS ports of nginx, by the certificate they show.
    int tlsValid = -1, tlsWrongHost = -1, tlsExpired = -1, tlsSelfSigned = -1;
    // A port that refuses connections, for the cases that play being offline; see closedAt().
    int closedPort = -1;
    // Set as the last act of SetUp(), so it means that fixtures, certificates and both servers are
    // there. While it is false, `problem` holds the text REQUIRE_SERVERS() prints.
    bool ready = false;
    std::string problem;

    // The address must end in the package's file name: the downloader stores the zip under that
    // name, and CaseRun::zipPath() takes it from the address in the same way.
    std::string nginx(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(nginxPort) + "/Interactive_data/" + file;
    }
    // Same file as nginx(), through a path prefix that has a rate limit, so that a test can act
    // while the transfer is still running.
    std::string slower(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(nginxPort) + "/slower/Interactive_data/" + file;
    }
    std::string slow(const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(nginxPort) + "/slow/Interactive_data/" + file;
    }
    // The first path segment tells the fault server how to misbehave: fault("drop",
    // "game_res.zip") gives /drop/Interactive_data/game_res.zip on its port.
    std::string fault(const std::string& mode, const std::string& file) const {
        return "http://127.0.0.1:" + std::to_string(faultPort) + "/" + mode + "/Interactive_data/" +
               file;
    }
    // Takes the whole path and not just a file name, because some rows ask for prefixes such as
    // moved/ or to_plain/ that answer with a redirect. `port` decides which certificate is shown.
    std::string https(int port, const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port) + "/" + path;
    }
    std::string tls() const { return run + "/tls"; }
    std::string package(const std::string& file) const { return www + "/Interactive_data/" + file; }
    // Read afresh on every call. The log grows for as long as this process's nginx runs, so it
    // holds the requests of all steps so far and not just the latest one.
    std::string accessLog() const { return readFile(run + "/nginx/access.log"); }

    // The order matters: the run folder comes first because the tools log into it, and the
    // fixtures and certificates come before nginx because its configuration names their folders.
    // Any failure returns early with `problem` filled in and `ready` still false, so the tests
    // fail with that text instead of running against half a setup.
    void SetUp() override {
        instance = this;
        run = std::string(PLAYNEST_BINARY_DIR) + "/downloader-test/run-" + std::to_string(getpid());
        // Process ids are reused, and TearDown() keeps the folder of a failed run, so an old
        // folder of the same name may still be here.
        fs::remove_all(run);
        fs::create_directories(run + "/cases");
        www = sharedFixtures();
        if (www.empty()) return;
        if (!makeCertificates() || !startNginx() || !startFault()) return;
        // Every case trusts the test's own authority, and only it.
        pn::MyDownloader::setCaFile(tls() + "/ca.crt");
        // Picked after both servers have bound their ports, so it can not be one of theirs.
        closedPort = freePort();
        ready = true;
    }

    // Where the absolute entry of game_abs.zip aims: outside every case's destination.
    static std::string absoluteTarget() {
        return std::string(PLAYNEST_BINARY_DIR) + "/downloader-test/absolute/abs_evil.txt";
    }

    // The servers are stopped before their folder is removed. After a failure the folder stays,
    // with the logs and what the cases left in it. The shared packages lie beside it and not
    // inside, so they survive either way for the next process.
    void TearDown() override {
        stop(nginxPid);
        stop(faultPid);
        if (::testing::UnitTest::GetInstance()->Passed()) fs::remove_all(run);
    }

  private:
    // Every case runs in a process of its own, so the packages are built once per version of
    // the builder and shared (read-only) by all of them.
    std::string sharedFixtures() {
        // The folder name carries a hash of the script's text: editing the builder leads to a new
        // folder, and packages made by the old text are not picked up. A folder counts as usable
        // once it holds the file "complete".
        const std::string script = std::string(PN_DOWNLOADER_TOOLS) + "/make_fixtures.py";
        const std::string base = std::string(PLAYNEST_BINARY_DIR) + "/downloader-test";
        const std::string dir =
            base + "/www-" + std::to_string(std::hash<std::string>{}(readFile(script)));
        if (fs::exists(dir + "/complete")) return dir;
        // Built under a name of this process and renamed when finished, so another process sees
        // either no folder or a whole one, not one that is still being filled.
        const std::string building = dir + ".building-" + std::to_string(getpid());
        fs::remove_all(building);
        pid_t fx = spawn({PN_PYTHON3, script, building, absoluteTarget()}, run + "/fixtures.log");
        int status = -1;
        // Success needs all of it: the process started, it was this child that was waited for, and
        // it ended by itself with status 0. A builder killed by a signal fails WIFEXITED and is
        // reported too.
        if (fx <= 0 || ::waitpid(fx, &status, 0) != fx || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            problem = "building the zip fixtures failed: " + readFile(run + "/fixtures.log");
            return "";
        }
        // Written before the rename, so the marker appears at the final place together with the
        // packages it vouches for.
        writeFile(building + "/complete", "");
        // Another process may have finished first: its copy is as good as ours.
        std::error_code ec;
        fs::rename(building, dir, ec);
        // A rename does not replace a directory that has files in it, so the process that comes
        // second gets an error here and drops its own copy.
        if (ec) fs::remove_all(building);
        return dir;
    }

    // Runs a command to its end and counts a start failure, a timeout or a non-zero status alike
    // as failure. The message uses args[0] and args[1], so a command needs at least two words.
    bool runTool(const std::vector<std::string>& args) {
        pid_t pid = spawn(args, run + "/tools.log");
        if (pid > 0 && pn::process::wait(pid, 60) == 0) return true;
        problem = "failed: " + args[0] + " " + args[1] + "\n" + readFile(run + "/tools.log");
        return false;
    }

    // A certificate authority of this run, and the servers' certificates: one it signed for
    // 127.0.0.1, one it signed for another name, one it signed that expired in 2020, and one
    // signed by itself.
    bool makeCertificates() {
        const std::string d = tls();
        fs::create_directories(d);
        // `openssl ca` keeps its records in these two files and expects them to exist: an empty
        // index of issued certificates and the next serial number.
        writeFile(d + "/index.txt", "");
        writeFile(d + "/serial", "01\n");
        writeFile(d + "/ca.cnf", "[ca]\ndefault_ca = test\n[test]\ndatabase = " + d +
                                     "/index.txt\nnew_certs_dir = " + d + "\nserial = " + d +
                                     "/serial\ndefault_md = sha256\npolicy = any\n"
                                     "unique_subject = no\n[any]\ncommonName = supplied\n"
                                     "[here]\nsubjectAltName = IP:127.0.0.1,DNS:localhost\n"
                                     "basicConstraints = CA:FALSE\n[elsewhere]\n"
                                     "subjectAltName = DNS:wrong.example\n"
                                     "basicConstraints = CA:FALSE\n");
        // Options shared by every key made here. -nodes leaves the key unencrypted, so neither
        // openssl nor nginx stops to ask for a passphrase.
        const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
        // Makes a new key at <name>.key together with whatever `args` ask for: a signing request,
        // or with -x509 a finished self-signed certificate. The caller gives -out itself, because
        // the two results have different suffixes.
        auto req = [&](std::vector<std::string> args, const std::string& name) {
            std::vector<std::string> all = {PN_OPENSSL, "req"};
            all.insert(all.end(), ec.begin(), ec.end());
            all.insert(all.end(), {"-keyout", d + "/" + name + ".key"});
            all.insert(all.end(), args.begin(), args.end());
            return runTool(all);
        };
        // Makes the key and the request, then has the authority sign it. `openssl ca` is used
        // because it takes explicit start and end dates, which the expired certificate needs;
        // -batch keeps it from waiting for a confirmation.
        auto sign = [&](const std::string& name, const std::string& section,
                        std::vector<std::string> dates) {
            std::vector<std::string> all = {PN_OPENSSL,    "ca",
                                            "-batch",      "-config",
                                            d + "/ca.cnf", "-cert",
                                            d + "/ca.crt", "-keyfile",
                                            d + "/ca.key", "-notext",
                                            "-extensions", section,
                                            "-in",         d + "/" + name + ".csr",
                                            "-out",        d + "/" + name + ".crt"};
            all.insert(all.end(), dates.begin(), dates.end());
            // The signing command was put together above but runs second: it reads the .csr this
            // request writes. If the request fails, && skips the signing and `problem` keeps the
            // first error.
            return req({"-new", "-subj", "/CN=127.0.0.1", "-out", d + "/" + name + ".csr"}, name) &&
                   runTool(all);
        };
        return req({"-x509", "-subj", "/CN=playnest test authority", "-days", "2", "-out",
                    d + "/ca.crt"},
                   "ca") &&
               sign("valid", "here", {"-days", "2"}) &&
               sign("wrong_host", "elsewhere", {"-days", "2"}) &&
               sign("expired", "here",
                    {"-startdate", "20200101000000Z", "-enddate", "20200102000000Z"}) &&
               req({"-x509", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-days", "2", "-out", d + "/self_signed.crt"},
                   "self_signed");
    }

    // Fills in the two configuration templates, starts nginx and waits until its HTTP port
    // answers. Both templates are joined by kTlsMarker so that one round of replacements serves
    // them, and are split into two files again before the start.
    bool startNginx() {
        const std::string prefix = run + "/nginx";
        fs::create_directories(prefix + "/temp");
        fs::create_directories(prefix + "/conf.d");
        // The HTTPS servers go in the folder the main configuration includes.
        std::string conf = readFile(std::string(PN_DOWNLOADER_TOOLS) + "/nginx.conf.in") +
                           kTlsMarker +
                           readFile(std::string(PN_DOWNLOADER_TOOLS) + "/nginx-tls.conf.in");
        // The workers of a master started as root switch to an unprivileged user unless told
        // otherwise, and that user could not read the build folder.
        replaceAll(conf, "@USER@", geteuid() == 0 ? "user root;" : "");
        replaceAll(conf, "@PREFIX@", prefix);
        replaceAll(conf, "@ROOT@", www);
        // The closing @ is part of the placeholder, so this does not touch @TLS_VALID@ and its
        // siblings, which are filled in for each attempt below.
        replaceAll(conf, "@TLS@", tls());
        // A port that was free when asked for can be taken before nginx binds it. Each of the up
        // to five attempts therefore draws a new set of ports.
        for (int attempt = 0; attempt < 5; ++attempt) {
            int port = freePort();
            tlsValid = freePort();
            tlsWrongHost = freePort();
            tlsExpired = freePort();
            tlsSelfSigned = freePort();
            // A copy, because `conf` has to keep its port placeholders for the next attempt.
            std::string filled = conf;
            replaceAll(filled, "@PORT@", std::to_string(port));
            replaceAll(filled, "@TLS_VALID@", std::to_string(tlsValid));
            replaceAll(filled, "@TLS_WRONG_HOST@", std::to_string(tlsWrongHost));
            replaceAll(filled, "@TLS_EXPIRED@", std::to_string(tlsExpired));
            replaceAll(filled, "@TLS_SELF_SIGNED@", std::to_string(tlsSelfSigned));
            // Everything before the marker is the main configuration, everything behind it the
            // HTTPS part; the marker itself ends up in neither file.
            const size_t split = filled.find(kTlsMarker);
            writeFile(prefix + "/nginx.conf", filled.substr(0, split));
            writeFile(prefix + "/conf.d/tls.conf", filled.substr(split + kTlsMarker.size()));
            pid_t pid = spawn(
                {PN_NGINX, "-p", prefix, "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"},
                prefix + "/stdout.log");
            // No process could be started at all, and other ports would not change that, so the
            // remaining attempts are skipped.
            if (pid <= 0) break;
            // 500 rounds of 10 ms give nginx about 5 s to open its port.
            for (int i = 0; i < 500; ++i) {
                if (pn::test::portOpen(port)) {
                    nginxPid = pid;
                    nginxPort = port;
                    return true;
                }
                // An nginx that has already ended, for example because a port was taken, will not
                // answer any more; the wait is cut short and the next attempt begins.
                if (exited(pid)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            stop(pid);
        }
        problem = "nginx did not start: " + readFile(prefix + "/error.log") +
                  readFile(prefix + "/stdout.log");
        return false;
    }

    // Starts the fault server, which tells its port through a file, so no port has to be guessed
    // and no retry is needed as with nginx. Waits for up to 1000 rounds of 10 ms, about 10 s.
    bool startFault() {
        const std::string portFile = run + "/fault.port";
        // Stored at once and not after success as with nginx, so TearDown() also stops a server
        // that started but did not become reachable.
        faultPid = spawn(
            {PN_PYTHON3, std::string(PN_DOWNLOADER_TOOLS) + "/fault_server.py", www, portFile},
            run + "/fault.log");
        for (int i = 0; i < 1000 && faultPid > 0; ++i) {
            if (fs::exists(portFile)) {
                faultPort = std::stoi(readFile(portFile));
                // The file can be there before the port accepts connections. In that case the loop
                // goes round again and reads it once more.
                if (pn::test::portOpen(faultPort)) return true;
            }
            if (exited(faultPid)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        problem = "the fault server did not start: " + readFile(run + "/fault.log");
        return false;
    }

    static inline const std::string kTlsMarker = "\n# --- tls ---\n";
    static inline Servers* instance = nullptr;
    pid_t nginxPid = -1;
    pid_t faultPid = -1;
};

// Registered during static initialisation, before main() runs the tests. googletest takes
// ownership and deletes the object; the variable exists just to have the call made.
[[maybe_unused]] ::testing::Environment* const gServers =
    ::testing::AddGlobalTestEnvironment(new Servers);

// Must stand directly in a test body that returns void: the ASSERT inside leaves the calling
// function, so no test goes on without its servers. The get() check covers a test that runs before
// SetUp() has set the instance.
#define REQUIRE_SERVERS()                                             \
    do {                                                              \
        ASSERT_TRUE(Servers::get() && Servers::get()->ready)          \
            << (Servers::get() ? Servers::get()->problem : "no env"); \
    } while (0)

// Shares one int with the ErrorCode values in Step::expect and Recorder::result(), so it has to
// differ from all of them; -2 is used for "no result yet".
constexpr int kSuccess = -1;

// Records every delegate call with the real time it arrived.
struct Recorder : pn::MyDownloaderDelegate {
    struct Event {
        char kind;  // 'p' progress, 'e' error, 's' success
        int value;
        // Seconds since the recorder was made.
        double at;
    };
    // Taken at construction. The tests make the recorder just before they start the download, so
    // event times are close to the time the transfer has taken.
    Clock::time_point start = Clock::now();
    // Filled and read without a lock, which is right as long as the calls arrive on the thread
    // that pumps the frames.
    std::vector<Event> events;

    double since() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
    void onError(pn::MyDownloader::ErrorCode code) override {
        events.push_back({'e', code, since()});
    }
    void onProgress(int percent) override { events.push_back({'p', percent, since()}); }
    void onSuccess() override { events.push_back({'s', 0, since()}); }

    // Counts instead of stopping at the first one, so that checkCalls() can notice a second final
    // result.
    int finals() const {
        int n = 0;
        for (auto& e : events)
            n += e.kind != 'p';
        return n;
    }
    // The first call that is not progress, or null while there is none. The pointer goes into
    // `events` and is no longer valid once another event is added.
    const Event* final() const {
        for (auto& e : events)
            if (e.kind != 'p') return &e;
        return nullptr;
    }
    // Folds the outcome into one number: -2 without a final call, kSuccess, or the error code.
    // resultName() turns -2 into "nothing".
    int result() const {
        const Event* f = final();
        return !f ? -2 : f->kind == 's' ? kSuccess : f->value;
    }
    std::vector<int> progress() const {
        std::vector<int> out;
        for (auto& e : events)
            if (e.kind == 'p') out.push_back(e.value);
        return out;
    }
};

// One short word per call for failure messages: progress of 40 and 100 followed by success reads
// "p40 p100 s ", and an error shows its code behind the e.
std::string describe(const Recorder& r) {
    std::string s;
    for (auto& e : r.events)
        s += std::string(1, e.kind) + (e.kind == 's' ? "" : std::to_string(e.value)) + " ";
    return s.empty() ? "(no calls)" : s;
}

// Expectations compare these names instead of numbers, so a failure reads "Network" against
// "success". Values without a case of their own, such as -2, give "nothing".
std::string resultName(int r) {
    switch (r) {
        case kSuccess:
            return "success";
        case pn::MyDownloader::CreateFile:
            return "CreateFile";
        case pn::MyDownloader::Network:
            return "Network";
        case pn::MyDownloader::Uncompress:
            return "Uncompress";
        default:
            return "nothing";
    }
}

// The rules every run keeps whatever its outcome.
void checkCalls(const Recorder& r, const std::string& where) {
    // The trace puts the whole sequence of calls beside any expectation that fails below.
    SCOPED_TRACE(where + ": " + describe(r));
    EXPECT_EQ(r.finals(), 1) << "exactly one final result";
    if (!r.events.empty()) {
        EXPECT_NE(r.events.back().kind, 'p') << "the final result comes last";
    }
    // Starts below 0 so that a first report of 0 passes. From there every value must be larger
    // than the one before: 0, 40, 100 is accepted, 0, 40, 40 is not.
    int last = -1;
    for (int p : r.progress()) {
        EXPECT_GE(p, 0);
        EXPECT_LE(p, 100);
        EXPECT_GT(p, last) << "progress rises and never repeats in a row";
        last = p;
    }
}

// Every path under root, outside root/dest.
std::set<std::string> outsideDest(const std::string& root) {
    // Paths are relative to root: with outside/keep.txt and dest/a.txt on disk the result is
    // {"outside", "outside/keep.txt"}. The iterator does not follow links to directories, so a
    // planted link is listed by its name but not entered.
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        std::string rel = fs::relative(it->path(), root).string();
        // The slash in "dest/" matters: a sibling such as "dest2" does not match and is still
        // reported.
        if (rel == "dest" || rel.rfind("dest/", 0) == 0) {
            // dest itself is not entered, which spares walking the unpacked packages. One case
            // puts a plain file there, and a file has nothing to skip.
            if (rel == "dest" && it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        out.insert(rel);
    }
    return out;
}

// Whether every file of the expected tree is in `actual` with the same bytes.
::testing::AssertionResult sameTree(const std::string& expected, const std::string& actual) {
    // The comparison goes one way: files in `actual` that are not expected do not fail it. Cases
    // that care about extra files check for them on their own.
    if (!fs::is_directory(expected)) return ::testing::AssertionFailure() << "no " << expected;
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(expected)) {
        std::string rel = fs::relative(e.path(), expected).string();
        std::string other = actual + "/" + rel;
        // A folder just has to exist as a folder, so empty folders of the package are compared as
        // well.
        if (e.is_directory()) {
            if (!fs::is_directory(other)) return ::testing::AssertionFailure() << "missing " << rel;
            continue;
        }
        ++files;
        if (!fs::exists(other)) return ::testing::AssertionFailure() << "missing " << rel;
        if (readFile(e.path()) != readFile(other))
            return ::testing::AssertionFailure() << "different " << rel;
    }
    // A tree without files would match anything, and a fixture that was not built properly would
    // pass for a good result.
    if (files == 0) return ::testing::AssertionFailure() << "empty " << expected;
    return ::testing::AssertionSuccess();
}

// Pumps main-thread frames until `done` or a real-time deadline.
bool pumpUntil(pn::test::Harness& h, const std::function<bool()>& done, double seconds) {
    // Measured on the steady clock, so a change of the system time neither shortens nor lengthens
    // the wait.
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        h.frames(1);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One more frame after the deadline, so a result that was queued during the last sleep is
    // still delivered and counts.
    h.frames(1);
    return done();
}

// Lets every worker finish and every queued call run, so that nothing outlives the test.
void drain(pn::test::Harness& h) {
    // The 30 s are an upper bound; the result is ignored because this is clean-up and not a check.
    pumpUntil(
        h, [] { return pn::MyDownloader::runningWorkers() == 0; }, 30);
    // A worker may queue a call just before it ends. These frames deliver it while the delegates
    // and the harness still exist.
    h.frames(3);
}

// What must have become of the zip when a step ends; Any leaves it unchecked. After a success or
// an Uncompress error finishStep() demands Gone whatever the row says.
enum class Zip { Gone, Kept, Any };

// A step's address, made once the servers run (the table is built before they start).
using Url = std::function<std::string(const Servers&)>;

// The file name is captured by value, as the function lives in the table long after this call has
// returned.
Url nginxAt(const std::string& file) {
    return [file](const Servers& s) { return s.nginx(file); };
}
Url slowAt(const std::string& file) {
    return [file](const Servers& s) { return s.slow(file); };
}
Url slowerAt(const std::string& file) {
    return [file](const Servers& s) { return s.slower(file); };
}
Url faultAt(const std::string& mode, const std::string& file) {
    return [mode, file](const Servers& s) { return s.fault(mode, file); };
}
// nginx over HTTPS; `port` picks the certificate it shows.
Url httpsAt(int Servers::*port, const std::string& path) {
    // The row keeps a pointer to the member and reads the port when the step runs. While the table
    // is built there is no Servers instance set up and no port to copy.
    return [port, path](const Servers& s) { return s.https(s.*port, path); };
}

// Nothing listens there.
Url closedAt(const std::string& file) {
    // The port is read at run time for the same reason. The path matches the real ones, so the zip
    // gets the same name as from nginx and the next step can resume it.
    return [file](const Servers& s) {
        return "http://127.0.0.1:" + std::to_string(s.closedPort) + "/Interactive_data/" + file;
    };
}

// Reads the real package, so it needs the servers' folders and may be called just from inside a
// row's functions, not while the table is put together.
size_t packageSize(const std::string& file) {
    return readFile(Servers::get()->package(file)).size();
}

using Size = std::function<size_t()>;
// Wraps a fixed number so that it fits beside sizes that have to be computed from a package at run
// time.
Size sizeIs(size_t n) {
    return [n] { return n; };
}

// One download from start to final result. The steps of a case share one destination, so each
// finds what the step before left there, which is how a resume is tested.
struct Step {
    Url url;
    int expect;  // kSuccess or an ErrorCode
    Zip zip = Zip::Any;
    Size zipSize = nullptr;  // when set, the size the kept zip must have
};

struct CaseRun;

// Rows are written as plain brace lists, so the order of these fields is part of the table:
// inserting a field in the middle shifts the values of every row. A null prepare or check means
// there is nothing to do.
struct Case {
    std::string name;
    std::vector<Step> steps;
    // Places partial files, makes the destination unusable, ...; may change run.dest.
    std::function<void(CaseRun&)> prepare;
    // Extra checks once every step has ended.
    std::function<void(CaseRun&)> check;
    // Stored integer settings for the run (removed afterwards).
    std::vector<std::pair<std::string, int>> settings = {};
    double seconds = 40;  // real time every step must have ended in
};

// The live state of one case, handed to its prepare and check functions. The case, servers and
// harness are borrowed; the downloader and the recorders are owned.
struct CaseRun {
    const Case* c = nullptr;
    Servers* sv = nullptr;
    pn::test::Harness* h = nullptr;
    std::string root;
    std::string dest;
    std::set<std::string> outsideBefore;
    size_t step = 0;
    // One at a time: finishStep() destroys it before the next step makes its own.
    std::unique_ptr<pn::MyDownloader> downloader;
    std::vector<std::unique_ptr<Recorder>> recorders;  // one per step
    // Set once the last step has ended. From then on `step` is past the end and no longer a valid
    // index.
    bool done = false;

    std::string url(size_t i) const { return c->steps[i].url(*sv); }
    // Everything behind the last slash of the address, put after dest, which must itself end in a
    // slash: .../drop/Interactive_data/game_res.zip with dest /r/dest/ gives /r/dest/game_res.zip.
    std::string zipPath(size_t i) const {
        const std::string u = url(i);
        return dest + u.substr(u.rfind('/') + 1);
    }
    // at() throws for a step that was not started, instead of reading past the end.
    Recorder& rec(size_t i) { return *recorders.at(i); }

    // The delegate is set before download() so that no call can be missed. Each recorder is held
    // by pointer, so its address stays good when the vector grows, and it is kept until the case
    // ends because check() reads it.
    void start() {
        recorders.push_back(std::make_unique<Recorder>());
        downloader = std::make_unique<pn::MyDownloader>(url(step), dest);
        downloader->setDelegate(recorders.back().get());
        downloader->download();
    }

    // Checks the step that just ended, at the moment its result arrived.
    void finishStep() {
        const Step& s = c->steps[step];
        SCOPED_TRACE(c->name + " step " + std::to_string(step + 1) + ": " + describe(rec(step)));
        // The owner destroys the downloader from inside its result, as the loading scene does.
        downloader.reset();
        EXPECT_EQ(resultName(rec(step).result()), resultName(s.expect));
        // Both outcomes mean that the transfer was complete and the zip has been used, so it has
        // to be gone in either case. The row's own wish counts for the remaining errors.
        Zip zip = s.zip;
        if (s.expect == kSuccess || s.expect == pn::MyDownloader::Uncompress) zip = Zip::Gone;
        if (zip == Zip::Gone) {
            EXPECT_FALSE(fs::exists(zipPath(step))) << "the zip is deleted";
        }
        if (zip == Zip::Kept) {
            EXPECT_TRUE(fs::exists(zipPath(step))) << "the partial zip stays for a resume";
        }
        // Exact sizes show whether something was appended to the partial: 1000 bytes before and
        // after an error page means that none of the page got in.
        if (s.zipSize) {
            EXPECT_EQ(onDisk(zipPath(step)), s.zipSize());
        }
        // Moved on before start(), which takes the address of the new step. The next download
        // begins right here, with no wait in between.
        ++step;
        if (step < c->steps.size())
            start();
        else
            done = true;
    }
};

// Runs one case of the table to its end and checks what every case keeps.
void runCase(pn::test::Harness& h, const Case& c, double deadline) {
    CaseRun r;
    r.c = &c;
    r.sv = Servers::get();
    r.h = &h;
    r.root = r.sv->run + "/cases/" + c.name;
    r.dest = r.root + "/dest/";
    // Just the root is made and not dest, so in cases without a prepare function the downloader
    // has to create its destination itself.
    fs::create_directories(r.root);
    if (c.prepare) c.prepare(r);
    // Taken after prepare(), so what a case plants outside dest on purpose is not blamed on the
    // downloader.
    r.outsideBefore = outsideDest(r.root);
    pn::UserDefault* store = pn::UserDefault::getInstance();
    // Stored before the first download starts, so that limits such as kMaxMegabytesKey are in
    // force from its first byte.
    for (auto& [key, value] : c.settings)
        store->setIntegerForKey(key, value);
    r.start();
    pumpUntil(
        h,
        [&] {
            // `done` is tested first because rec() would throw for the step after the last.
            // finishStep() may start the next step, so one pumpUntil() call carries all steps, and
            // the deadline covers them together.
            if (!r.done && r.rec(r.step).finals() > 0) r.finishStep();
            return r.done;
        },
        deadline);
    // Still set when a step got stuck: the download is ended here, so that drain() does not wait
    // for a transfer that may go on.
    r.downloader.reset();
    drain(h);
    // Removed after drain(), so no worker of this case sees its limits change halfway.
    for (auto& setting : c.settings)
        store->deleteValueForKey(setting.first);
    EXPECT_TRUE(r.done) << "every step ended in time (stuck at step " << r.step + 1 << ")";
    // Done after drain(), so a second final result or a progress call that arrives late is caught
    // as well. Covers the steps that were started, also when the case got stuck.
    for (size_t i = 0; i < r.recorders.size(); ++i)
        checkCalls(r.rec(i), c.name + " step " + std::to_string(i + 1));
    // Compares names and not contents. Cases that plant a file outside check its bytes themselves.
    EXPECT_EQ(outsideDest(r.root), r.outsideBefore) << "nothing written outside dest";
    // Skipped for a stuck case, because the checks read results such as final()->at without
    // testing for null.
    if (r.done && c.check) c.check(r);
}

// A file shorter than n bytes is returned whole.
std::string head(const std::string& file, size_t n) {
    return readFile(Servers::get()->package(file)).substr(0, n);
}

// Expected package contents, from the fixture builder.
std::string expected(const std::string& top) {
    return Servers::get()->www + "/expected/" + top;
}

bool isRoot() {
    return geteuid() == 0;
}

// The first n bytes of a package at its name in the destination, as an earlier start left them.
std::function<void(CaseRun&)> partialOf(const std::string& file, size_t n = 1000) {
    // Uses the real first bytes, so a resume that adds the rest gives a correct package. With the
    // default n the request to look for is "bytes=1000-".
    return [file, n](CaseRun& r) {
        fs::create_directories(r.dest);
        writeFile(r.dest + file, head(file, n));
    };
}

// That nginx was asked for the rest from byte `from` and answered `status`.
void expectAsked(CaseRun& r, size_t from, int status) {
    // Builds the piece of a log line that holds the range and the status, for example
    // "bytes=2500-" 206 with the quotes around the range. It names no file, so any request with
    // that range matches.
    const std::string asked = "\"bytes=" + std::to_string(from) + "-\" " + std::to_string(status);
    EXPECT_NE(r.sv->accessLog().find(asked), std::string::npos) << r.sv->accessLog();
}

using E = pn::MyDownloader::ErrorCode;

// One row per package and server behaviour; each row is a test of its own.
std::vector<Case> packageCases() {
    // googletest builds this list before Servers::SetUp() runs, so anything that needs a port or a
    // package must stay inside a lambda. Names become test names and folder names: they have to be
    // unique and made of letters, digits and underscores.
    std::vector<Case> cases = {
        {"fresh",
         {{slowAt("game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             // A single jump to 100 would also satisfy checkCalls(), so the row asks for at least
             // two reports.
             auto p = r.rec(0).progress();
             ASSERT_GE(p.size(), 2u) << "a rate-limited transfer reports several percentages";
             EXPECT_EQ(p.back(), 100);
         }},
        {"resume_1000",
         {{slowerAt("game_small.zip"), kSuccess}},
         partialOf("game_small.zip"),
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_small"), r.dest + "game_small"));
             EXPECT_NE(r.sv->accessLog().find(
                           "/slower/Interactive_data/game_small.zip \"bytes=1000-\" 206"),
                       std::string::npos)
                 << r.sv->accessLog();
             // The rate limit lets a few hundred bytes through at first: counted on top of the
             // 1,000 on disk that is well above half, counted alone it would be far below.
             auto p = r.rec(0).progress();
             ASSERT_GE(p.size(), 2u);
             // Were the package 1,600 bytes long, the share would be 1000 * 100 / 1600 = 62, and
             // the first report would have to lie between 62 and 92.
             const int share = static_cast<int>(1000 * 100 / packageSize("game_small.zip"));
             EXPECT_GE(p.front(), share) << "progress starts from the share already on disk";
             EXPECT_LE(p.front(), share + 30);
             EXPECT_EQ(p.back(), 100);
         }},
        {"drop_then_resume",
         {{faultAt("drop", "game_res.zip"), E::Network, Zip::Kept},
          {slowAt("game_res.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             // The dropped transfer delivers half of the package, so the second step must ask from
             // there: a package of 5,001 bytes gives "bytes=2500-", rounded down as in the integer
             // division.
             expectAsked(r, packageSize("game_res.zip") / 2, 206);
         }},
        // A resumed transfer that fails keeps what it had plus what arrived, and the next
        // start resumes from there.
        {"resumed_then_dropped",
         {{faultAt("drop", "game_res.zip"), E::Network, Zip::Kept,
           [] { return 1000 + (packageSize("game_res.zip") - 1000) / 2; }},
          {nginxAt("game_res.zip"), kSuccess}},
         partialOf("game_res.zip"),
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             // The drop delivers half of what was asked for and not half of the package. With
             // 5,000 bytes and 1,000 on disk that is 1000 + 4000 / 2 = 3000, so the next request
             // starts at byte 3000.
             const std::string asked =
                 "\"bytes=" + std::to_string(1000 + (packageSize("game_res.zip") - 1000) / 2) +
                 "-\" 206";
             EXPECT_NE(r.sv->accessLog().find(asked), std::string::npos) << r.sv->accessLog();
         }},
        // An error page in answer to a resume is not the rest of the package: nothing is
        // appended and the partial waits for the next start.
        {"resumed_answered_500",
         {{faultAt("status500", "game_res.zip"), E::Network, Zip::Kept, sizeIs(1000)},
          {nginxAt("game_res.zip"), kSuccess}},
         partialOf("game_res.zip"),
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res")); }},
        // A 206 that starts elsewhere than the partial ends would splice two parts of the
        // package: it is refused and the partial stays as it was.
        {"resumed_at_another_offset",
         {{faultAt("wrong_offset", "game_res.zip"), E::Network, Zip::Kept, sizeIs(1000)},
          {nginxAt("game_res.zip"), kSuccess}},
         partialOf("game_res.zip"),
         [](CaseRun& r) {
             // Several faults end in the same Network error; the log text shows that it was the
             // offset that was refused.
             EXPECT_TRUE(r.h->logged("at another offset"));
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
         }},
        {"resumed_answered_404",
         {{faultAt("status404", "game_res.zip"), E::Network, Zip::Kept, sizeIs(1000)}},
         partialOf("game_res.zip"),
         nullptr},
        {"resumed_while_offline",
         {{closedAt("game_res.zip"), E::Network, Zip::Kept, sizeIs(1000)},
          {nginxAt("game_res.zip"), kSuccess}},
         partialOf("game_res.zip"),
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res")); }},
        {"resumed_then_stalled",
         {{faultAt("stall_body", "game_res.zip"), E::Network, Zip::Kept}},
         partialOf("game_res.zip"),
         [](CaseRun& r) { EXPECT_GE(onDisk(r.zipPath(0)), 1100u) << "what arrived is kept"; }},
        {"error_404", {{faultAt("status404", "game_ok.zip"), E::Uncompress}}, nullptr, nullptr},
        {"error_500", {{faultAt("status500", "game_ok.zip"), E::Uncompress}}, nullptr, nullptr},
        {"zip_slip",
         {{nginxAt("game_slip.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(fs::exists(r.dest + "game_slip/ok.txt")); }},
        {"absolute",
         {{nginxAt("game_abs.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun&) { EXPECT_FALSE(fs::exists(Servers::absoluteTarget())); }},
        {"dotdot_inside_name", {{nginxAt("game_dotdir.zip"), E::Uncompress}}, nullptr, nullptr},
        {"backslash",
         {{nginxAt("game_bs.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(fs::is_empty(r.dest)); }},
        {"names_the_destination", {{nginxAt("game_self.zip"), E::Uncompress}}, nullptr, nullptr},
        {"symlink_entry",
         {{nginxAt("game_link.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) {
             // Both are looked at: the link itself must not be made, and the file behind it must
             // not be reachable either.
             EXPECT_FALSE(fs::is_symlink(r.dest + "game_link/escape"));
             EXPECT_FALSE(fs::exists(r.dest + "game_link/escape/evil.txt"));
         }},
        {"no_directory_entries",
         {{nginxAt("game_nodirs.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             // Such a package lists files alone, so their folders have to be made from the file
             // names.
             EXPECT_TRUE(sameTree(expected("game_nodirs"), r.dest + "game_nodirs"));
         }},
        {"destination_not_creatable",
         {{nginxAt("game_ok.zip"), E::CreateFile}},
         [](CaseRun& r) { r.dest = r.root + "/dest/missing/inner/"; },
         nullptr},
        {"destination_is_a_file",
         {{nginxAt("game_ok.zip"), E::CreateFile}},
         [](CaseRun& r) {
             // With a plain file named dest, a path through dest/ leads nowhere and the zip can
             // not be opened, hence CreateFile and not Uncompress.
             writeFile(r.root + "/dest", "plain");
             r.dest = r.root + "/dest/";
         },
         nullptr},
        {"entry_parent_is_a_file",
         {{nginxAt("game_ok.zip"), E::Uncompress}},
         [](CaseRun& r) {
             // Here the destination is fine and the download succeeds. The unpacking then needs a
             // folder where this file stands, so the error is Uncompress.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_ok", "plain");
         },
         nullptr},
        {"chunked_without_length",
         {{faultAt("chunked", "game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.rec(0).progress().empty()) << "no percentage without a total";
         }},
        {"stall_in_body",
         {{faultAt("stall_body", "game_ok.zip"), E::Network, Zip::Kept}},
         nullptr,
         [](CaseRun& r) {
             // The lower bound is a little under 5 s to allow for timing. The upper one shows that
             // the downloader gave up by itself within a reasonable time.
             EXPECT_GE(r.rec(0).final()->at, 4.5) << "the low-speed abort waits 5 s";
             EXPECT_LT(r.rec(0).final()->at, 15.0);
         }},
        {"stall_after_headers",
         {{faultAt("stall_headers", "game_ok.zip"), E::Network}},
         nullptr,
         [](CaseRun& r) {
             // The same window has to apply when the headers came but no byte of the body did.
             EXPECT_GE(r.rec(0).final()->at, 4.5);
             EXPECT_LT(r.rec(0).final()->at, 15.0);
         }},
        {"stall_before_answer",
         {{faultAt("stall_before", "game_ok.zip"), E::Network}},
         nullptr,
         [](CaseRun& r) {
             // And when the server took the request and sent nothing at all.
             EXPECT_GE(r.rec(0).final()->at, 4.5);
             EXPECT_LT(r.rec(0).final()->at, 15.0);
         }},
        {"slow_drip_is_not_aborted",
         {{faultAt("drip", "game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_GE(r.rec(0).final()->at, 6.0) << "the drip lasted past the 5 s window";
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
         }},
        {"nothing_listening", {{closedAt("game_ok.zip"), E::Network, Zip::Kept}}, nullptr, nullptr},
        {"complete_file_answered_416",
         {{nginxAt("game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             // The whole package is already there, so the request starts exactly at its end. nginx
             // has nothing to send and answers 416, which here must count as complete.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_ok.zip", readFile(Servers::get()->package("game_ok.zip")));
         },
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             // For a package of 5,000 bytes this looks for "bytes=5000-" 416.
             const std::string asked =
                 "\"bytes=" + std::to_string(packageSize("game_ok.zip")) + "-\" 416";
             EXPECT_NE(r.sv->accessLog().find(asked), std::string::npos) << r.sv->accessLog();
         }},
        {"stale_longer_file_answered_416",
         {{nginxAt("game_res.zip"), E::Network, Zip::Gone}, {nginxAt("game_res.zip"), kSuccess}},
         [](CaseRun& r) {
             // 100 bytes too many also lead to a 416, but the file on disk is not the package. It
             // has to be deleted, and the second step then starts from nothing.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_res.zip",
                       readFile(Servers::get()->package("game_res.zip")) + std::string(100, 'x'));
         },
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res")); }},
        {"server_ignores_range",
         {{faultAt("ignore_range", "game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             // Filler that belongs to no package: a whole body sent in place of the rest has to
             // replace it.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_ok.zip", std::string(1000, 'g'));
         },
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok")); }},
        // The whole package instead of the rest, cut off: what is kept is its first half alone,
        // so the next start resumes it properly.
        {"ignored_range_then_dropped",
         {{faultAt("ignore_range_drop", "game_res.zip"), E::Network, Zip::Kept,
           [] { return packageSize("game_res.zip") / 2; }},
          {nginxAt("game_res.zip"), kSuccess}},
         [](CaseRun& r) {
             // If the body were appended to the filler instead of replacing it, the kept file
             // would be 1,000 bytes larger than the size the row demands.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_res.zip", std::string(1000, 'g'));
         },
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res")); }},
        {"cut_in_half", {{nginxAt("game_half.zip"), E::Uncompress}}, nullptr, nullptr},
        {"flipped_compressed_bytes",
         {{nginxAt("game_flip.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_FALSE(fs::exists(r.dest + "game_flip/data.txt")); }},
        {"wrong_crc",
         {{nginxAt("game_crc.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_FALSE(fs::exists(r.dest + "game_crc/data.txt")); }},
        {"name_of_513_bytes",
         {{nginxAt("game_longname.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(r.h->logged("entry name of 513 bytes is too long")); }},
        {"no_entries", {{nginxAt("game_empty.zip"), E::Uncompress}}, nullptr, nullptr},
        // Streams that end before their declared size, with the CRC of the whole: the bytes
        // written are compared with the declared size, whatever the CRC says.
        {"deflated_stream_ends_early",
         {{nginxAt("game_short_deflate.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) {
             // The output file was begun before the end of the data showed the mismatch, so its
             // absence means it was removed again.
             EXPECT_FALSE(fs::exists(r.dest + "game_short_deflate/story.txt"));
             EXPECT_TRUE(r.h->logged("story.txt: its data ends before the declared size"));
         }},
        {"stored_data_ends_early",
         {{nginxAt("game_short_stored.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_FALSE(fs::exists(r.dest + "game_short_stored/story.txt")); }},
        {"stream_longer_than_declared",
         {{nginxAt("game_long.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_FALSE(fs::exists(r.dest + "game_long/story.txt")); }},
        {"large_entry_streamed",
         {{nginxAt("game_large.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_large"), r.dest + "game_large")); }},
        {"large_stream_ends_early",
         {{nginxAt("game_large_short.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_FALSE(fs::exists(r.dest + "game_large_short/large.bin")); }},
        {"large_stream_longer_than_declared",
         {{nginxAt("game_large_long.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) {
             // The same rule for an entry large enough to be written piece by piece: what was
             // written up to the excess must not stay.
             EXPECT_FALSE(fs::exists(r.dest + "game_large_long/large.bin"));
             EXPECT_TRUE(r.h->logged("large.bin: its data is longer than declared"));
         }},
        // Methods other than stored and deflated are refused, not handed on still compressed.
        {"bzip2_entry",
         {{nginxAt("game_bzip2.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) {
             // In the zip format method 12 is bzip2 and 14 is LZMA.
             EXPECT_FALSE(fs::exists(r.dest + "game_bzip2/poem.txt"));
             EXPECT_TRUE(r.h->logged("compression method 12 is not supported"));
         }},
        {"lzma_entry",
         {{nginxAt("game_lzma.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(r.h->logged("compression method 14 is not supported")); }},
        {"zip64_sizes_in_the_central_directory",
         {{nginxAt("game_zip64.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_zip64"), r.dest + "game_zip64")); }},
        {"zip64_fields_in_the_local_header",
         {{nginxAt("game_zip64py.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_zip64py"), r.dest + "game_zip64py"));
         }},
        {"entries_outside_the_top_folder",
         {{nginxAt("game_layout.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_layout"), r.dest + "game_layout"));
             // Lists what lies directly in dest. The expected set has a single name, so neither
             // entries beside the top folder nor the zip or its validator may be left.
             std::set<std::string> names;
             for (auto& e : fs::directory_iterator(r.dest))
                 names.insert(e.path().filename().string());
             EXPECT_EQ(names, std::set<std::string>{"game_layout"});
             EXPECT_TRUE(fs::is_directory(r.dest + "game_layout"));
             EXPECT_TRUE(r.h->logged("skipping entry __MACOSX/game_layout/._a.txt"));
         }},
        {"one_name_twice",
         {{nginxAt("game_dup.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) { EXPECT_EQ(readFile(r.dest + "game_dup/a.txt"), "second\n"); }},
        {"only_entries_elsewhere",
         {{nginxAt("game_elsewhere.zip"), E::Uncompress}},
         nullptr,
         nullptr},
        {"expansion_ratio",
         {{nginxAt("game_bomb.zip"), E::Uncompress}},
         nullptr,
         [](CaseRun& r) {
             // Not even the top folder exists, so the ratio was refused before anything was
             // unpacked.
             EXPECT_FALSE(fs::exists(r.dest + "game_bomb"));
             EXPECT_TRUE(r.h->logged("(more than 1000:1)"));
         }},
        // A link planted where the top folder goes: nothing is made through it.
        {"planted_link_to_outside",
         {{nginxAt("game_ok.zip"), E::Uncompress}},
         [](CaseRun& r) {
             // The link target is relative to the link's own folder, so "../outside" seen from
             // dest is <root>/outside. It is made before the snapshot of runCase(), so files
             // created in it would show up there as well.
             fs::create_directories(r.root + "/outside");
             fs::create_directories(r.dest);
             fs::create_directory_symlink("../outside", r.dest + "game_ok");
         },
         [](CaseRun& r) {
             EXPECT_TRUE(fs::is_empty(r.root + "/outside"));
             EXPECT_TRUE(r.h->logged("it is a link, not inside the destination"));
         }},
        // What stands at the package's own name is used only when it is a plain file of its
        // own; anything else is removed, never written through, and the download starts over.
        {"link_at_the_package_path",
         {{nginxAt("game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             // The link leads to a file with known content. Opening the package path for writing
             // would follow it and overwrite that file.
             fs::create_directories(r.dest);
             writeFile(r.root + "/outside.txt", "outside\n");
             fs::create_symlink("../outside.txt", r.dest + "game_ok.zip");
         },
         [](CaseRun& r) {
             EXPECT_EQ(readFile(r.root + "/outside.txt"), "outside\n");
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("game_ok.zip: it was a link, not a file of our own"));
         }},
        {"hard_link_at_the_package_path",
         {{nginxAt("game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             // A hard link is a regular file in every respect, so a test of the file type does not
             // reveal it; what gives it away is the number of names the file has.
             fs::create_directories(r.dest);
             writeFile(r.root + "/outside.txt", "outside\n");
             fs::create_hard_link(r.root + "/outside.txt", r.dest + "game_ok.zip");
         },
         [](CaseRun& r) {
             EXPECT_EQ(readFile(r.root + "/outside.txt"), "outside\n");
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("it was a second name of another file"));
         }},
        {"folder_at_the_package_path",
         {{nginxAt("game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             // The inner file makes the folder non-empty, so it has to be removed with its
             // contents. The link among them leads to <root>/outside, and a removal that followed
             // it would delete keep.txt.
             fs::create_directories(r.dest + "game_ok.zip/inner");
             writeFile(r.dest + "game_ok.zip/inner/old.txt", "old");
             fs::create_directories(r.root + "/outside");
             writeFile(r.root + "/outside/keep.txt", "keep");
             fs::create_directory_symlink("../../outside", r.dest + "game_ok.zip/out");
         },
         [](CaseRun& r) {
             EXPECT_EQ(readFile(r.root + "/outside/keep.txt"), "keep") << "links not followed";
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("game_ok.zip: it was a folder"));
         }},
        {"fifo_at_the_package_path",
         {{nginxAt("game_ok.zip"), kSuccess}},
         [](CaseRun& r) {
             fs::create_directories(r.dest);
             // Opening a FIFO normally blocks until the other end is opened, so a downloader that
             // just opened the path could hang here.
             ASSERT_EQ(::mkfifo((r.dest + "game_ok.zip").c_str(), 0644), 0);
         },
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("it was not a regular file"));
         }},
        // packageMaxMegabytes bounds the download too: a declared length above it is refused,
        // a body that passes it is stopped, and nothing of it stays on disk.
        {"declared_length_above_the_limit",
         {{faultAt("huge_length", "game_ok.zip"), E::Network, Zip::Gone}},
         nullptr,
         [](CaseRun& r) {
             // The default limit, as the row sets none: 2048 * 1024 * 1024 = 2147483648 bytes.
             EXPECT_TRUE(r.h->logged("larger than the limit of 2147483648 bytes"));
             EXPECT_FALSE(fs::exists(r.dest + "game_ok.zip.validator"));
         }},
        {"endless_body_stopped_at_the_limit",
         {{faultAt("endless", "game_ok.zip"), E::Network, Zip::Gone}},
         nullptr,
         [](CaseRun& r) {
             // The row sets the limit to 1 MB, and 1 * 1024 * 1024 = 1048576. The body has no end,
             // so the time below shows that the limit stopped it.
             EXPECT_TRUE(r.h->logged("larger than the limit of 1048576 bytes"));
             EXPECT_LT(r.rec(0).final()->at, 10.0);
         },
         {{pn::MyDownloader::kMaxMegabytesKey, 1}}},
        // The partial's validator goes with it: a resume asks If-Range, so a package that
        // changed on the server comes back whole instead of being spliced onto the old head.
        {"changed_package_comes_back_whole",
         {{nginxAt("game_res.zip"), kSuccess}},
         [](CaseRun& r) {
             // The partial is the head of a different package and stands for an older version. Its
             // stored tag does not match what nginx has now, so nginx ignores the range and sends
             // everything.
             fs::create_directories(r.dest);
             writeFile(r.dest + "game_res.zip", head("game_ok.zip", 1000));
             writeFile(r.dest + "game_res.zip.validator", "\"5f5e100-3e8\"");
         },
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             // The range was asked for and still answered with 200 instead of 206: the validator
             // went along and did its work.
             EXPECT_NE(r.sv->accessLog().find("game_res.zip \"bytes=1000-\" 200"),
                       std::string::npos)
                 << r.sv->accessLog();
             // The validator belongs to a partial, so it has to disappear together with it.
             EXPECT_FALSE(fs::exists(r.dest + "game_res.zip.validator"));
         }},
        {"drop_keeps_the_etag_beside_the_partial",
         {{faultAt("drop", "game_res.zip"), E::Network, Zip::Kept}},
         nullptr,
         [](CaseRun& r) {
             // An ETag is sent with its quotes and has to be stored with them, so that it can go
             // back unchanged in If-Range.
             const std::string tag = readFile(r.dest + "game_res.zip.validator");
             EXPECT_EQ(tag.front(), '"') << tag;
             EXPECT_EQ(tag.back(), '"') << tag;
         }},
        {"last_modified_when_there_is_no_etag",
         {{faultAt("lastmod_drop", "game_res.zip"), E::Network, Zip::Kept},
          {nginxAt("game_res.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             // The 206 shows that the stored date was accepted by nginx as well: with a date that
             // did not match, it would have answered 200 with the whole file.
             expectAsked(r, packageSize("game_res.zip") / 2, 206);
         }},
        {"changed_after_a_drop",
         {{faultAt("drop", "game_res.zip"), E::Network, Zip::Kept},
          {faultAt("changed", "game_res.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             // The result alone would look the same after a proper resume; the log line shows that
             // the package was fetched whole.
             EXPECT_TRUE(r.h->logged("server sent the whole package"));
         }},
        // Redirects: up to five are followed and the log says where the package came from.
        {"five_redirects",
         {{faultAt("redirect5", "game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             // The address in the log is that of the last hop, with the number of hops behind it.
             EXPECT_TRUE(r.h->logged("/redirect0/Interactive_data/game_ok.zip (5 redirects)"));
         }},
        {"six_redirects",
         {{faultAt("redirect6", "game_ok.zip"), E::Network, Zip::Kept}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(r.h->logged("Maximum (5) redirects followed")); }},
        // HTTPS against the test's own authority: verification stays on, and a certificate it
        // cannot trust fails as a network error with the partial kept and the reason logged.
        {"https_with_a_valid_certificate",
         {{httpsAt(&Servers::tlsValid, "Interactive_data/game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) { EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok")); }},
        {"https_resumes_a_partial",
         {{httpsAt(&Servers::tlsValid, "Interactive_data/game_res.zip"), kSuccess}},
         partialOf("game_res.zip"),
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_res"), r.dest + "game_res"));
             EXPECT_NE(r.sv->accessLog().find("game_res.zip \"bytes=1000-\" 206"),
                       std::string::npos);
         }},
        {"https_for_another_host_name",
         {{httpsAt(&Servers::tlsWrongHost, "Interactive_data/game_res.zip"), E::Network, Zip::Kept,
           sizeIs(1000)}},
         partialOf("game_res.zip"),
         [](CaseRun& r) {
             // The reason comes from the TLS check, so the Network error is not one of a failed
             // connection.
             EXPECT_TRUE(r.h->logged("no alternative certificate subject name matches"));
         }},
        {"https_with_an_expired_certificate",
         {{httpsAt(&Servers::tlsExpired, "Interactive_data/game_res.zip"), E::Network, Zip::Kept,
           sizeIs(1000)}},
         partialOf("game_res.zip"),
         [](CaseRun& r) { EXPECT_TRUE(r.h->logged("certificate has expired")); }},
        {"https_with_a_self_signed_certificate",
         {{httpsAt(&Servers::tlsSelfSigned, "Interactive_data/game_res.zip"), E::Network, Zip::Kept,
           sizeIs(1000)}},
         partialOf("game_res.zip"),
         [](CaseRun& r) { EXPECT_TRUE(r.h->logged("self-signed certificate")); }},
        {"redirect_from_https_to_https",
         {{httpsAt(&Servers::tlsValid, "moved/Interactive_data/game_ok.zip"), kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("/Interactive_data/game_ok.zip (1 redirects)"));
         }},
        {"redirect_from_http_to_https",
         {{[](const Servers& s) {
               // In this mode the part behind Interactive_data/ is a complete address to redirect
               // to, built when the step runs because the HTTPS port is not known before.
               return s.fault("to", s.https(s.tlsValid, "Interactive_data/game_ok.zip"));
           },
           kSuccess}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_TRUE(sameTree(expected("game_ok"), r.dest + "game_ok"));
             EXPECT_TRUE(r.h->logged("came from https://127.0.0.1:"));
         }},
        {"redirect_from_https_to_http_is_refused",
         {{httpsAt(&Servers::tlsValid, "to_plain/Interactive_data/game_res.zip"), E::Network,
           Zip::Kept, sizeIs(1000)}},
         partialOf("game_res.zip"),
         [](CaseRun& r) {
             // Had the redirect been followed, the zip would have been completed; the row's size
             // of 1000 and this line show that the transfer ended at the redirect.
             EXPECT_TRUE(r.h->logged("refused the redirect to http://127.0.0.1:"));
             // The newline in front makes the first log line match like the others. Lines begin
             // with the request path: the HTTPS request starts with /to_plain/, so a line that
             // starts with /Interactive_data/ would be the plain request that must not happen.
             const std::string log = "\n" + r.sv->accessLog();
             EXPECT_EQ(log.find("\n/Interactive_data/"), std::string::npos) << log;
         }},
        // Above the 1 byte/s rule but under the 1,024 bytes/s floor for 60 s.
        {"trickle_under_the_floor",
         {{faultAt("trickle", "game_ok.zip"), E::Network, Zip::Kept}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_GE(r.rec(0).final()->at, 59.0) << "the average is taken over 60 s";
             // Below the 70 s after which the server gives up by itself, so the end must have come
             // from the floor.
             EXPECT_LT(r.rec(0).final()->at, 70.0);
             EXPECT_GE(onDisk(r.zipPath(0)), 200u) << "what arrived is kept";
             EXPECT_TRUE(r.h->logged("fewer than 1024 bytes a second over 60 s"));
         },
         {},
         80},
        // The floor is a setting: at 2 bytes a second the same trickle goes on until the
        // server gives up after 70 s.
        {"trickle_above_a_lower_floor",
         {{faultAt("trickle", "game_ok.zip"), E::Network, Zip::Kept}},
         nullptr,
         [](CaseRun& r) {
             EXPECT_GE(r.rec(0).final()->at, 69.0) << "not cut at 60 s";
             // The message leaves out the number of bytes, so it would match whatever floor had
             // been in force.
             EXPECT_FALSE(r.h->logged("bytes a second over 60 s"));
         },
         {{pn::MyDownloader::kMinBytesPerSecondKey, 2}},
         90},
        // Permission bits do not stop root; the root of /proc refuses new files to everyone.
        {"read_only_destination",
         {{nginxAt("game_ok.zip"), E::CreateFile}},
         [](CaseRun& r) {
             // For root the destination is moved to a place outside the case folder; the check
             // below has to make the same distinction.
             if (isRoot()) {
                 r.dest = "/proc/";
                 return;
             }
             fs::create_directories(r.dest);
             ::chmod(r.dest.c_str(), 0555);
         },
         [](CaseRun& r) {
             if (isRoot()) {
                 EXPECT_FALSE(fs::exists("/proc/game_ok.zip"));
                 return;
             }
             EXPECT_TRUE(fs::is_empty(r.dest));
             ::chmod(r.dest.c_str(), 0755);
         }},
    };
    return cases;
}

// googletest finds this by argument type and prints the row's name for a failed parameter, instead
// of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PackagesAgainstRealServers : public ::testing::TestWithParam<Case> {};

TEST_P(PackagesAgainstRealServers, EndsAsItsRowSays) {
    REQUIRE_SERVERS();
    // A new harness for each row, so that log texts looked up with logged() come from this case.
    pn::test::Harness h;
    h.run(pn::Scene::create());
    runCase(h, GetParam(), GetParam().seconds);
}

INSTANTIATE_TEST_SUITE_P(MyDownloaderTest, PackagesAgainstRealServers,
                         ::testing::ValuesIn(packageCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The row's name becomes the last part of the test name, so one row
                             // can be picked with a filter that ends in /fresh, for example.
                             return info.param.name;
                         });

// A delegate that counts its calls in a static, so that a call reaching a destroyed one is both
// counted and caught by AddressSanitizer.
struct CountingDelegate : pn::MyDownloaderDelegate {
    // Atomic, so that the count stays right even if a call came from a worker thread.
    static inline std::atomic<int> calls{0};
    void onError(pn::MyDownloader::ErrorCode) override { ++calls; }
    void onProgress(int) override { ++calls; }
    void onSuccess() override { ++calls; }
};

// Destroys the downloader and its delegate while calls for them are waiting, then checks that the
// worker stops soon and that the count stays the same.
TEST(MyDownloaderTest, OwnerDestroyedMidTransferGetsNoCalls) {
    REQUIRE_SERVERS();
    Servers& sv = *Servers::get();
    pn::test::Harness h;
    h.run(pn::Scene::create());
    const std::string dest = sv.run + "/cases/owner_destroyed/";
    // Made with new, so that the test itself decides when they go: the downloader first, then the
    // delegate it points to.
    auto* delegate = new CountingDelegate;
    auto* downloader = new pn::MyDownloader(sv.slower("game_ok.zip"), dest);
    downloader->setDelegate(delegate);
    downloader->download();
    ASSERT_TRUE(pumpUntil(
        h, [&] { return CountingDelegate::calls > 0; }, 10));
    // Calls queued by now must not reach the freed delegate.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // No frame ran during the sleep, so what the worker queued meanwhile is still waiting and is
    // not part of this number.
    const int before = CountingDelegate::calls;
    delete downloader;
    delete delegate;
    auto t0 = Clock::now();
    ASSERT_TRUE(pumpUntil(
        h, [] { return pn::MyDownloader::runningWorkers() == 0; }, 10));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 3.0)
        << "the worker stops its transfer soon after the owner is gone";
    // Frames deliver what is queued, so this is where a call to the freed delegate would happen.
    h.frames(3);
    EXPECT_EQ(CountingDelegate::calls.load(), before);
    EXPECT_TRUE(fs::exists(dest + "game_ok.zip")) << "the partial file stays for a resume";
}

// The owner goes away mid-transfer and a new download of the same package starts at once, as a
// loading scene replaced by another would: the old worker must not touch the file any more, and
// the new one resumes exactly what is on disk.
TEST(MyDownloaderTest, RestartRightAfterTheOwnerIsDestroyedResumesCleanly) {
    REQUIRE_SERVERS();
    Servers& sv = *Servers::get();
    pn::test::Harness h;
    h.run(pn::Scene::create());
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string dest = sv.run + "/cases/restart_" + std::to_string(round) + "/";
        fs::create_directories(dest);
        // Starts from a partial, so the old and the new worker are both resuming the same file.
        writeFile(dest + "game_ok.zip", head("game_ok.zip", 20000));
        Recorder first;
        auto old = std::make_unique<pn::MyDownloader>(sv.slower("game_ok.zip"), dest);
        old->setDelegate(&first);
        old->download();
        // Bytes have arrived (the first percentage), most of them not yet on disk.
        ASSERT_TRUE(pumpUntil(
            h, [&] { return !first.progress().empty(); }, 10));
        // 0, 100, 200 and 300 ms, each twice in the eight rounds, so the owner goes away at
        // different points of the transfer.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * (round % 4)));
        // No frame is pumped and no worker awaited between this and the next download(), so the
        // old worker may still be running when the new one starts.
        old.reset();
        Recorder second;
        pn::MyDownloader again(sv.nginx("game_ok.zip"), dest);
        again.setDelegate(&second);
        again.download();
        pumpUntil(
            h, [&] { return second.finals() > 0; }, 15);
        // The first download was cut off, so it must report neither success nor an error, even
        // while the second is being pumped.
        EXPECT_EQ(first.finals(), 0);
        EXPECT_EQ(resultName(second.result()), "success") << describe(second);
        EXPECT_TRUE(sameTree(expected("game_ok"), dest + "game_ok"));
    }
    drain(h);
}

// Pauses a running transfer, checks that no final call follows, and lets a second downloader fetch
// the rest.
TEST(MyDownloaderTest, PauseReportsNothingAndTheNextStartResumes) {
    REQUIRE_SERVERS();
    Servers& sv = *Servers::get();
    pn::test::Harness h;
    h.run(pn::Scene::create());
    const std::string dest = sv.run + "/cases/paused/";
    Recorder first;
    {
        pn::MyDownloader d(sv.slower("game_ok.zip"), dest);
        d.setDelegate(&first);
        d.download();
        ASSERT_TRUE(pumpUntil(
            h, [&] { return !first.progress().empty(); }, 10));
        d.pause();
        // The size on disk is read after this, when no worker can change the file any more.
        ASSERT_TRUE(pumpUntil(
            h, [] { return pn::MyDownloader::runningWorkers() == 0; }, 10));
        // Gives a call that was queued around the pause the chance to arrive, so that its absence
        // means something.
        h.frames(3);
    }
    EXPECT_EQ(first.finals(), 0) << describe(first);
    const auto partial = onDisk(dest + "game_ok.zip");
    EXPECT_GT(partial, 0u);

    Recorder second;
    pn::MyDownloader d(sv.nginx("game_ok.zip"), dest);
    d.setDelegate(&second);
    d.download();
    pumpUntil(
        h, [&] { return second.finals() > 0; }, 10);
    drain(h);
    checkCalls(second, "resumed");
    EXPECT_EQ(second.result(), kSuccess);
    EXPECT_TRUE(sameTree(expected("game_ok"), dest + "game_ok"));
    // The resume has to start at the very size measured before: 30,000 bytes on disk would have to
    // give "bytes=30000-" 206.
    EXPECT_NE(sv.accessLog().find("\"bytes=" + std::to_string(partial) + "-\" 206"),
              std::string::npos);
}

// Runs one download to its result.
int downloadOnce(pn::test::Harness& h, const std::string& url, const std::string& dest) {
    // Declared before the downloader, so it is destroyed after it. drain() below has emptied the
    // queue by the time this returns, and callers may change settings for their next download.
    // Without a final call in 20 s the result is -2.
    Recorder rec;
    pn::MyDownloader d(url, dest);
    d.setDelegate(&rec);
    d.download();
    pumpUntil(
        h, [&] { return rec.finals() > 0; }, 20);
    drain(h);
    checkCalls(rec, url);
    return rec.result();
}

// The packages land in the writable directory that also holds the settings store.
TEST(MyDownloaderTest, PackagesCannotBreakTheSettingsStore) {
    REQUIRE_SERVERS();
    Servers& sv = *Servers::get();
    pn::test::Harness h;
    h.run(pn::Scene::create());
    pn::UserDefault* store = pn::UserDefault::getInstance();
    const std::string dest = sv.run + "/cases/store/";
    fs::create_directories(dest);
    // Puts the store's file into the folder the packages are unpacked to, so a package entry of
    // the same name would hit it.
    store->setStorePath(dest + "UserDefault.xml");
    store->reload();
    store->setStringForKey("gameKey", "game_layout");
    ASSERT_TRUE(store->flush());
    // The exact bytes of the store, to be compared after the unpack.
    const std::string saved = readFile(dest + "UserDefault.xml");

    // Entries named like the store and its temporary file lie outside the top folder.
    EXPECT_EQ(resultName(downloadOnce(h, sv.nginx("game_layout.zip"), dest)), "success");
    EXPECT_EQ(readFile(dest + "UserDefault.xml"), saved);
    EXPECT_FALSE(fs::exists(dest + "UserDefault.xml.tmp"));
    store->setBoolForKey("game_layout", true);
    // The store must also still be writable: a folder or file left at the name of its temporary
    // file could make this fail.
    EXPECT_TRUE(store->flush());

    // A store kept inside a top folder is not replaced by the package's file of that name.
    store->setStorePath(dest + "game_own/settings.xml");
    store->setBoolForKey("k", true);
    ASSERT_TRUE(store->flush());
    const std::string inside = readFile(dest + "game_own/settings.xml");
    EXPECT_EQ(resultName(downloadOnce(h, sv.nginx("game_own.zip"), dest)), "success");
    EXPECT_EQ(readFile(dest + "game_own/settings.xml"), inside);
    // Skipping one entry must not cost the rest of the package.
    EXPECT_EQ(readFile(dest + "game_own/b.txt"), "b");
    EXPECT_TRUE(h.logged("skipping entry game_own/settings.xml: it would replace a file"));

    // The expansion limit is a setting: 3 MB declared passes the default, not a 2 MB limit.
    store->setIntegerForKey(pn::MyDownloader::kMaxMegabytesKey, 2);
    EXPECT_EQ(resultName(downloadOnce(h, sv.nginx("game_total.zip"), dest)), "Uncompress");
    // 2 * 1024 * 1024 = 2097152.
    EXPECT_TRUE(h.logged("more than the limit of 2097152"));
    // The declared sizes were added up before anything was written, so there is no half package to
    // clean away.
    EXPECT_FALSE(fs::exists(dest + "game_total"));
    store->deleteValueForKey(pn::MyDownloader::kMaxMegabytesKey);
    EXPECT_EQ(resultName(downloadOnce(h, sv.nginx("game_total.zip"), dest)), "success");
    EXPECT_TRUE(sameTree(expected("game_total"), dest + "game_total"));
    // So is the ratio: the 20 MB entries of zeros pass a limit of 2000:1.
    store->setIntegerForKey(pn::MyDownloader::kMaxRatioKey, 2000);
    // With the ratio out of the way the total is what stops this package: 100 * 1024 * 1024 =
    // 104857600 bytes.
    store->setIntegerForKey(pn::MyDownloader::kMaxMegabytesKey, 100);
    EXPECT_EQ(resultName(downloadOnce(h, sv.nginx("game_bomb.zip"), dest)), "Uncompress")
        << "200 MB declared, over the 100 MB limit";
    EXPECT_TRUE(h.logged("more than the limit of 104857600"));
    store->reset();
}

TEST(MyDownloaderTest, FullDiskFailsTheUnpackAndRemovesTheHalfFile) {
    REQUIRE_SERVERS();
    Servers& sv = *Servers::get();
    pn::test::Harness h;
    h.run(pn::Scene::create());
    const std::string dest = sv.run + "/cases/full_disk/";
    fs::create_directories(dest);
    // The whole package is already on disk (the server answers 416), so the only large write
    // is the 1 MB entry, which the file-size limit cuts short like a full disk.
    writeFile(dest + "game_big.zip", readFile(sv.package("game_big.zip")));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the downloader can handle.
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    // Just the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights. The limit holds for the whole process, so 256 KB also bounds its
    // logs and other files while it is in force.
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Recorder rec;
    pn::MyDownloader d(sv.nginx("game_big.zip"), dest);
    d.setDelegate(&rec);
    d.download();
    pumpUntil(
        h, [&] { return rec.finals() > 0; }, 10);
    // The worker has to be finished before the limit is lifted, or its last writes could succeed.
    drain(h);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    checkCalls(rec, "full disk");
    EXPECT_EQ(resultName(rec.result()), "Uncompress");
    EXPECT_FALSE(fs::exists(dest + "game_big/data.bin")) << "the half-written file is removed";
    // The zip goes as well, as after any other failed unpack.
    EXPECT_FALSE(fs::exists(dest + "game_big.zip"));
    EXPECT_TRUE(h.logged("can not write file"));
}

TEST(MyDownloaderTest, CreateDirectoryAcceptsOnlyDirectories) {
    // Needs no server, so there is no REQUIRE_SERVERS() here. The process id keeps runs side by
    // side out of each other's folder.
    const std::string base =
        std::string(PLAYNEST_BINARY_DIR) + "/downloader-test/mkdir-" + std::to_string(getpid());
    fs::remove_all(base);
    fs::create_directories(base);
    EXPECT_TRUE(pn::MyDownloader::createDirectory(base + "/made"));
    // The mask can be read just by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 leaves 0755, one of 077 leaves 0700.
    EXPECT_EQ(static_cast<mode_t>(fs::status(base + "/made").permissions() & fs::perms::all),
              0755 & ~mask)
        << "not writable by other users";
    EXPECT_TRUE(pn::MyDownloader::createDirectory(base + "/made/")) << "an existing directory";
    writeFile(base + "/file", "x");
    // Something of that name exists, but it is not a directory, so existence alone must not count
    // as success.
    EXPECT_FALSE(pn::MyDownloader::createDirectory(base + "/file"));
    // One level is made at a time: a missing parent is an error and is not created along the way.
    EXPECT_FALSE(pn::MyDownloader::createDirectory(base + "/missing/child"));
    fs::remove_all(base);
}

}  // namespace
