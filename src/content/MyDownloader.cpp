#include "content/MyDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "platform/UserDefault.h"
#include "content/PackageUnpacker.h"

namespace pn {

namespace {

std::atomic<int> gRunningWorkers{0};
std::string gCaFile;  // main thread only; each downloader takes a copy

void initCurlOnce() {
    // The library's global set-up is not thread-safe, so it runs once on the main thread before
    // the first worker starts.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The URL's last path component, without query or fragment.
std::string fileNameOf(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct MyDownloader::Job : std::enable_shared_from_this<MyDownloader::Job> {
    // Fixed before the worker starts.
    std::string packageUrl;
    std::string storagePath;
    UnpackLimits limits;
    uint64_t minBytesPerSecond = 0;       // the floor of a transfer's average over kFloorWindow
    std::string caFile;                   // empty: the system's certificate authorities
    std::vector<std::string> ownedFiles;  // never written by an unpacked entry

    // Main thread only: set by setDelegate, read by the queued calls.
    MyDownloaderDelegate* delegate = nullptr;

    // Shared between the main thread and the worker.
    std::atomic<bool> paused{false};
    std::atomic<bool> cancelled{false};  // the owner's alive token: set, no call reaches it
    std::atomic<bool> running{false};
    std::atomic<uint64_t> bytesToSkip{0};
    std::atomic<int> lastPercent{0};

    // Worker only, for the transfer in progress.
    std::string zipPath;
    int fd = -1;  // unbuffered, so that nothing reaches the file after the worker stops
    CURL* curl = nullptr;
    bool resumed = false;
    bool bodyDecided = false;
    bool discardBody = false;  // a 416 answer: its page is not package data
    bool writeFailed = false;
    bool refusedAnswer = false;  // a resumed request answered otherwise than 206, 200 or 416
    bool tooLarge = false;       // declared or sent more than packageMaxMegabytes
    bool tooSlow = false;        // averaged under the floor for a whole window
    std::string contentRange;
    std::string etag, lastModified, location;  // of the answer now arriving
    std::string validatorPath;  // beside the zip: the validator of the package it holds
    std::string sentValidator;  // what the resumed request carried in If-Range
    uint64_t onDiskBytes = 0;   // the file's length as this transfer writes it
    curl_slist* headers = nullptr;
    std::deque<std::pair<double, curl_off_t>> speedSamples;  // (seconds, bytes), one a second
    std::chrono::steady_clock::time_point started;

    bool stopRequested() const { return paused.load() || cancelled.load(); }
};

namespace {

using JobPtr = std::shared_ptr<MyDownloader::Job>;

// Every delegate call goes through the main-thread queue and is dropped once the owner has
// cancelled; the job is kept alive by the queued call itself.
void post(const JobPtr& job, std::function<void(MyDownloaderDelegate*)> call) {
    pn::Director::getInstance()->getScheduler()->performFunctionInMainThread(
        [job, call = std::move(call)] {
            if (job->cancelled.load()) return;
            if (MyDownloaderDelegate* d = job->delegate) call(d);
        });
}

void postError(const JobPtr& job, MyDownloader::ErrorCode code) {
    post(job, [code](MyDownloaderDelegate* d) { d->onError(code); });
}

long responseCode(MyDownloader::Job* job) {
    long code = 0;
    curl_easy_getinfo(job->curl, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// "bytes START-END/TOTAL" or "bytes */TOTAL"; -1 where a number is missing.
void parseContentRange(const std::string& value, long long& start, long long& total) {
    start = total = -1;
    const char* s = value.c_str();
    while (*s == ' ')
        ++s;
    if (strncasecmp(s, "bytes", 5) != 0) return;
    s += 5;
    while (*s == ' ')
        ++s;
    if (*s != '*') {
        char* end = nullptr;
        start = std::strtoll(s, &end, 10);
        if (end == s) start = -1;
    }
    const char* slash = std::strchr(s, '/');
    if (slash && slash[1] != '*') {
        char* end = nullptr;
        total = std::strtoll(slash + 1, &end, 10);
        if (end == slash + 1) total = -1;
    }
}

// --- what stands at the library's own names ----------------------------------------------

// Why what stands at a name is not a plain file of the library's own; nullptr when it is one.
const char* notOwnPlainFile(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return "a link";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (st.st_nlink != 1) return "a second name of another file";
    return nullptr;
}

// Removes what stands at path, a folder with everything in it; links are removed, never
// followed. True when the name is free afterwards.
bool clearName(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    std::error_code ec;
    if (S_ISDIR(st.st_mode)) return std::filesystem::remove_all(path, ec) != uintmax_t(-1) && !ec;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Opens one of the library's own files (flags: the access wanted) without following a link,
// and only when it is a regular file with one name: whatever else stands there (a link, a
// second name of an outside file, a folder, a FIFO) is removed and, with O_CREAT, a new empty
// file made in its place. Never blocks on what it finds. -1 when there is nothing to use.
int openOwnFile(const std::string& path, int flags) {
    const int access = flags & ~O_CREAT;
    int fd = ::open(path.c_str(), access | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && !notOwnPlainFile(st)) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        ::close(fd);
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        const char* why = notOwnPlainFile(st);
        pn::log("removed %s: it was %s, not a file of our own", path.c_str(),
                why ? why : "not usable");
        if (!clearName(path)) return -1;
    }
    if (!(flags & O_CREAT)) return -1;
    return ::open(path.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// --- the partial's validator ----------------------------------------------------------------

// What a resume may carry in If-Range: printable, short, one line.
bool usableValidator(const std::string& v) {
    if (v.empty() || v.size() > 200) return false;
    for (char c : v)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    return true;
}

// The answer's strong ETag, else its Last-Modified: a weak tag never matches a range.
std::string validatorOf(const MyDownloader::Job* job) {
    if (usableValidator(job->etag) && job->etag.compare(0, 2, "W/") != 0) return job->etag;
    return usableValidator(job->lastModified) ? job->lastModified : "";
}

// Kept beside the partial, replaced whole (never written through what stood there).
void saveValidator(MyDownloader::Job* job) {
    clearName(job->validatorPath);
    const std::string value = validatorOf(job);
    if (value.empty()) return;
    int fd = openOwnFile(job->validatorPath, O_WRONLY | O_CREAT);
    if (fd < 0) return;
    if (::write(fd, value.data(), value.size()) != static_cast<ssize_t>(value.size()))
        pn::log("can not write file %s", job->validatorPath.c_str());
    ::close(fd);
}

std::string loadValidator(const MyDownloader::Job* job) {
    int fd = openOwnFile(job->validatorPath, O_RDONLY);
    if (fd < 0) return "";
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    std::string value = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    return usableValidator(value) ? value : "";
}

// The partial and its validator go together.
void forgetPartial(const MyDownloader::Job* job) {
    clearName(job->zipPath);
    clearName(job->validatorPath);
}

// --- the floor under a transfer's average speed ---------------------------------------------

constexpr double kFloorWindow = 60;  // seconds the average is taken over

// True once the bytes of the last kFloorWindow seconds fall short of the floor.
bool belowFloor(MyDownloader::Job* job, curl_off_t now) {
    if (job->minBytesPerSecond == 0) return false;
    const double t =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - job->started).count();
    auto& samples = job->speedSamples;
    if (samples.empty() || t - samples.back().first >= 1) samples.emplace_back(t, now);
    while (samples.size() >= 2 && samples[1].first <= t - kFloorWindow)
        samples.pop_front();
    const auto& [since, bytes] = samples.front();
    if (since > t - kFloorWindow) return false;
    return static_cast<double>(now - bytes) <
           static_cast<double>(job->minBytesPerSecond) * (t - since);
}

// What a resumed request's answer means for the file on disk.
void decideResumedAnswer(MyDownloader::Job* job) {
    long code = responseCode(job);
    if (code == 206) {
        long long start, total;
        parseContentRange(job->contentRange, start, total);
        if (start != static_cast<long long>(job->bytesToSkip.load())) {
            pn::log("server resumed %s at another offset", job->zipPath.c_str());
            job->refusedAnswer = true;
        }
    } else if (code == 200) {
        // The whole package instead of the rest (the range was ignored, or the package changed
        // since the partial began): start the file afresh.
        pn::log("server sent the whole package, restarting %s", job->zipPath.c_str());
        if (::ftruncate(job->fd, 0) != 0) job->writeFailed = true;
        job->bytesToSkip = 0;
        job->onDiskBytes = 0;
        job->resumed = false;
    } else if (code == 416) {
        job->discardBody = true;
    } else {
        // An error page is not the rest of the package: the partial stays as it was.
        pn::log("server answered status %ld to resuming %s", code, job->zipPath.c_str());
        job->refusedAnswer = true;
    }
}

// A package declared longer than the limit is refused before a byte of it is written.
void checkDeclaredLength(MyDownloader::Job* job) {
    curl_off_t length = -1;
    curl_easy_getinfo(job->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length < 0) return;
    if (job->onDiskBytes + static_cast<uint64_t>(length) > job->limits.maxTotalBytes)
        job->tooLarge = true;
}

// Decided once per transfer, at the first body block or at the end when no body came.
void decideBody(MyDownloader::Job* job) {
    if (job->bodyDecided) return;
    job->bodyDecided = true;
    if (job->resumed) decideResumedAnswer(job);
    if (job->refusedAnswer || job->discardBody) return;
    checkDeclaredLength(job);
    // A whole package starts a new partial: its validator is what a later resume must match.
    if (!job->tooLarge && responseCode(job) == 200) saveValidator(job);
}

// Writes all of data, or nothing more once the worker was told to stop.
bool writeAll(MyDownloader::Job* job, const char* data, size_t n) {
    while (n > 0) {
        if (job->stopRequested()) return false;
        ssize_t w = ::write(job->fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// The value of a "Name: value" header line, without the line end; false for another name.
bool headerValue(const std::string& line, const char* name, std::string& value) {
    const size_t n = std::strlen(name);
    if (line.size() <= n || strncasecmp(line.c_str(), name, n) != 0 || line[n] != ':') return false;
    size_t from = line.find_first_not_of(' ', n + 1);
    size_t to = line.find_last_not_of("\r\n ");
    value = from == std::string::npos || to < from ? "" : line.substr(from, to - from + 1);
    return true;
}

size_t headerFunc(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<MyDownloader::Job*>(userData);
    size_t n = size * count;
    std::string line(data, n);
    // Each answer of a redirect chain starts with its status line; only the last one counts.
    if (line.compare(0, 5, "HTTP/") == 0) {
        job->contentRange.clear();
        job->etag.clear();
        job->lastModified.clear();
        job->location.clear();
    }
    headerValue(line, "content-range", job->contentRange) || headerValue(line, "etag", job->etag) ||
        headerValue(line, "last-modified", job->lastModified) ||
        headerValue(line, "location", job->location);
    return n;
}

size_t writeFunc(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<MyDownloader::Job*>(userData);
    size_t n = size * count;
    if (job->stopRequested()) return 0;
    decideBody(job);
    if (job->refusedAnswer || job->writeFailed || job->tooLarge) return 0;
    if (job->discardBody) return n;
    if (job->onDiskBytes + n > job->limits.maxTotalBytes) {
        job->tooLarge = true;
        return 0;
    }
    if (!writeAll(job, data, n)) {
        if (!job->stopRequested()) job->writeFailed = true;
        return 0;
    }
    job->onDiskBytes += n;
    return n;
}

int progressFunc(void* clientData, curl_off_t totalToDownload, curl_off_t nowDownloaded,
                 curl_off_t /*totalToUpload*/, curl_off_t /*nowUploaded*/) {
    auto* job = static_cast<MyDownloader::Job*>(clientData);
    // Pausing and cancelling end the transfer from inside it, on the worker's own thread.
    if (job->stopRequested()) return 1;
    if (belowFloor(job, nowDownloaded)) {
        job->tooSlow = true;
        return 1;
    }
    // Nothing to show while the size is unknown or before the answer decided what is on disk.
    if (!job->bodyDecided || job->discardBody || totalToDownload <= 0) return 0;
    const double skip = static_cast<double>(job->bytesToSkip.load());
    const double share = (static_cast<double>(nowDownloaded) + skip) /
                         (static_cast<double>(totalToDownload) + skip) * 100.0;
    int percent = share >= 100.0 ? 100 : share <= 0.0 ? 0 : static_cast<int>(share);
    // Only rising values, each once; the value travels with its call.
    if (percent > job->lastPercent.load()) {
        job->lastPercent = percent;
        post(job->shared_from_this(),
             [percent](MyDownloaderDelegate* d) { d->onProgress(percent); });
    }
    return 0;
}

}  // namespace

namespace {

enum class Outcome { Stopped, Success, CreateFile, Network, Uncompress };

// libcurl's default of 16 KB costs one receive call per 16 KB; the command-line tool reads
// larger blocks, and so do we.
constexpr long kReceiveBuffer = 512 * 1024;

// One worker at a time per package file: a second download of a package (its owner replaced
// mid-transfer) waits until the first has closed the file, so it measures a partial that no
// one writes to any more.
std::mutex gBusyMutex;
std::condition_variable gBusyFreed;
std::set<std::string> gBusyFiles;

class PackageFileClaim {
  public:
    // Waits for the file; false when the job was stopped while waiting.
    explicit PackageFileClaim(MyDownloader::Job* job) : _path(job->zipPath) {
        std::unique_lock<std::mutex> lock(gBusyMutex);
        bool logged = false;
        while (gBusyFiles.count(_path)) {
            if (job->stopRequested()) return;
            if (!logged) pn::log("waiting for the earlier download of %s", _path.c_str());
            logged = true;
            gBusyFreed.wait_for(lock, std::chrono::milliseconds(50));
        }
        gBusyFiles.insert(_path);
        _held = true;
    }
    ~PackageFileClaim() {
        if (!_held) return;
        std::lock_guard<std::mutex> lock(gBusyMutex);
        gBusyFiles.erase(_path);
        gBusyFreed.notify_all();
    }
    PackageFileClaim(const PackageFileClaim&) = delete;
    PackageFileClaim& operator=(const PackageFileClaim&) = delete;
    bool held() const { return _held; }

  private:
    std::string _path;
    bool _held = false;
};

// Opens the partial (or new) package file for appending and measures what is already there.
// What is not a plain file of its own starts the download from zero.
bool openPackageFile(MyDownloader::Job* job) {
    job->bytesToSkip = 0;
    job->fd = openOwnFile(job->zipPath, O_WRONLY | O_APPEND | O_CREAT);
    struct stat st;
    if (job->fd < 0 || ::fstat(job->fd, &st) != 0) {
        if (job->fd >= 0) ::close(job->fd);
        job->fd = -1;
        return false;
    }
    job->bytesToSkip = static_cast<uint64_t>(st.st_size);
    job->onDiskBytes = job->bytesToSkip;
    job->resumed = st.st_size > 0;
    if (!job->resumed) clearName(job->validatorPath);
    return true;
}

bool isHttps(const std::string& url) {
    return strncasecmp(url.c_str(), "https://", 8) == 0;
}

void setTransferOptions(MyDownloader::Job* job, char* errorText, char* range, size_t rangeSize) {
    CURL* curl = job->curl;
    curl_easy_setopt(curl, CURLOPT_URL, job->packageUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A content server may move its packages, but a package asked for over HTTPS never comes
    // over plain HTTP.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MyDownloader::kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     isHttps(job->packageUrl) ? "https" : "http,https");
    if (job->resumed) {
        // An explicit range rather than the library's resume, so that a server answering with
        // the whole package can be taken up from the start instead of failing the transfer.
        std::snprintf(range, rangeSize, "%llu-",
                      static_cast<unsigned long long>(job->bytesToSkip.load()));
        curl_easy_setopt(curl, CURLOPT_RANGE, range);
        // Only the rest of the same package: a changed one comes back whole.
        job->sentValidator = loadValidator(job);
        if (!job->sentValidator.empty()) {
            job->headers = curl_slist_append(nullptr, ("If-Range: " + job->sentValidator).c_str());
            curl_easy_setopt(curl, CURLOPT_HTTPHEADER, job->headers);
        }
    }
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeFunc);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, job);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerFunc);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, job);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressFunc);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, job);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job->caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, job->caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
}

// Says where the package came from when the server sent us elsewhere, and why a redirect was
// not followed.
void logRedirects(MyDownloader::Job* job, CURLcode res) {
    long count = 0;
    char* effective = nullptr;
    curl_easy_getinfo(job->curl, CURLINFO_REDIRECT_COUNT, &count);
    curl_easy_getinfo(job->curl, CURLINFO_EFFECTIVE_URL, &effective);
    if (res == CURLE_UNSUPPORTED_PROTOCOL && !job->location.empty())
        pn::log("%s: refused the redirect to %s%s", job->packageUrl.c_str(), job->location.c_str(),
                isHttps(job->packageUrl) ? ", not HTTPS" : "");
    else if (count > 0 && effective)
        pn::log("%s came from %s (%ld redirects)", job->packageUrl.c_str(), effective, count);
}

// After a resumed request answered 416: whether the file on disk is the whole package.
bool partialIsComplete(MyDownloader::Job* job) {
    long long start, total;
    parseContentRange(job->contentRange, start, total);
    return total >= 0 && static_cast<uint64_t>(total) == job->bytesToSkip.load();
}

// The transfer alone, with the package file claimed; every handle is closed before it returns.
Outcome fetchPackage(MyDownloader::Job* job) {
    job->curl = curl_easy_init();
    if (!job->curl) {
        pn::log("can not init curl");
        return Outcome::Network;
    }
    if (!openPackageFile(job)) {
        curl_easy_cleanup(job->curl);
        job->curl = nullptr;
        pn::log("can not create file %s", job->zipPath.c_str());
        return Outcome::CreateFile;
    }
    char errorText[CURL_ERROR_SIZE] = {0};
    char range[32];
    setTransferOptions(job, errorText, range, sizeof range);

    job->started = std::chrono::steady_clock::now();
    CURLcode res = curl_easy_perform(job->curl);
    if (res == CURLE_OK) decideBody(job);  // an answer without a body
    const long code = responseCode(job);
    logRedirects(job, res);
    curl_easy_cleanup(job->curl);
    job->curl = nullptr;
    curl_slist_free_all(job->headers);
    job->headers = nullptr;
    const bool closeFailed = ::close(job->fd) != 0;
    job->fd = -1;

    if (job->stopRequested()) {
        pn::log("download of %s stopped", job->packageUrl.c_str());
        return Outcome::Stopped;
    }
    if (job->writeFailed || closeFailed) {
        pn::log("can not write file %s", job->zipPath.c_str());
        forgetPartial(job);
        return Outcome::CreateFile;
    }
    if (job->tooLarge) {
        // Nothing of an oversized package is kept: resuming it would only fill the disk again.
        pn::log("error when download package");
        pn::log("%s: the package is larger than the limit of %llu bytes (%s)",
                job->packageUrl.c_str(), static_cast<unsigned long long>(job->limits.maxTotalBytes),
                MyDownloader::kMaxMegabytesKey);
        forgetPartial(job);
        return Outcome::Network;
    }
    bool stale = false;
    if (res == CURLE_OK && job->resumed && code == 416) {
        if (partialIsComplete(job)) {
            pn::log("%s is already complete", job->zipPath.c_str());
            return Outcome::Success;
        }
        stale = true;
    }
    if (res == CURLE_OK && !job->refusedAnswer && !stale) return Outcome::Success;

    pn::log("error when download package");
    if (job->tooSlow)
        pn::log("%s: fewer than %llu bytes a second over %.0f s (%s)", job->packageUrl.c_str(),
                static_cast<unsigned long long>(job->minBytesPerSecond), kFloorWindow,
                MyDownloader::kMinBytesPerSecondKey);
    else if (res != CURLE_OK && !job->refusedAnswer)
        pn::log("%s: %s", job->packageUrl.c_str(),
                errorText[0] ? errorText : curl_easy_strerror(res));
    else
        pn::log("%s: the server refused to resume (status %ld)", job->packageUrl.c_str(), code);
    // The partial stays for the next start, unless it is longer than the package itself.
    if (stale) {
        forgetPartial(job);
        pn::log("removed %s, longer than the package; the next download starts afresh",
                job->zipPath.c_str());
    }
    return Outcome::Network;
}

bool unpack(const MyDownloader::Job* job, const std::string& zipPath) {
    UnpackRequest request;
    request.zipPath = zipPath;
    request.destination = job->storagePath;
    request.topFolder = topFolderOf(zipPath.substr(zipPath.rfind('/') + 1));
    request.ownedFiles = job->ownedFiles;
    request.ownedFiles.push_back(zipPath);
    request.limits = job->limits;
    return unpackPackage(request);
}

// Fetches and unpacks; every file and handle is closed before it returns, so that the caller's
// final queued call is the worker's last contact with anything.
Outcome transfer(MyDownloader::Job* job) {
    const std::string fileName = fileNameOf(job->packageUrl);
    job->zipPath = job->storagePath + fileName;
    job->validatorPath = job->zipPath + MyDownloader::kValidatorSuffix;
    if (fileName.empty() || fileName == "." || fileName == "..") {
        pn::log("can not create file %s", job->zipPath.c_str());
        return Outcome::CreateFile;
    }
    PackageFileClaim claim(job);
    if (!claim.held()) return Outcome::Stopped;
    Outcome fetched = fetchPackage(job);
    if (fetched != Outcome::Success) return fetched;
    // Every unpacking attempt deletes the zip, so the next download starts afresh.
    clearName(job->validatorPath);
    return unpack(job, job->zipPath) ? Outcome::Success : Outcome::Uncompress;
}

void runJob(const JobPtr& job) {
    Outcome outcome = transfer(job.get());
    job->running = false;
    switch (outcome) {
        case Outcome::Stopped:
            break;
        case Outcome::Success:
            post(job, [](MyDownloaderDelegate* d) { d->onSuccess(); });
            break;
        case Outcome::CreateFile:
            postError(job, MyDownloader::CreateFile);
            break;
        case Outcome::Network:
            postError(job, MyDownloader::Network);
            break;
        case Outcome::Uncompress:
            postError(job, MyDownloader::Uncompress);
            break;
    }
    gRunningWorkers.fetch_sub(1);
}

std::string withSlash(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + "/";
}

}  // namespace

MyDownloader::MyDownloader(const std::string& packageUrl, const std::string& storagePath)
    : _job(std::make_shared<Job>()) {
    _job->packageUrl = packageUrl;
    _job->storagePath = withSlash(storagePath);
    // Read here, on the main thread, which is the store's.
    _job->limits = limitsFromSettings();
    _job->minBytesPerSecond = minBytesPerSecondFromSettings();
    _job->caFile = gCaFile;
    pn::UserDefault* store = pn::UserDefault::getInstance();
    _job->ownedFiles = {store->getStorePath(), store->getStorePath() + ".tmp"};
}

namespace {
// A stored limit above zero, else the default (a value below zero is logged).
int64_t positiveSetting(const char* key) {
    const int value = pn::UserDefault::getInstance()->getIntegerForKey(key, 0);
    if (value < 0) pn::log("%s below zero in the settings; using the default", key);
    return value;
}
}  // namespace

UnpackLimits MyDownloader::limitsFromSettings() {
    UnpackLimits limits;
    const int64_t megabytes = positiveSetting(kMaxMegabytesKey);
    const int64_t ratio = positiveSetting(kMaxRatioKey);
    const int64_t entries = positiveSetting(kMaxEntriesKey);
    if (megabytes > 0) limits.maxTotalBytes = static_cast<uint64_t>(megabytes) << 20;
    if (ratio > 0) limits.maxRatio = static_cast<uint64_t>(ratio);
    if (entries > 0) limits.maxEntries = static_cast<uint64_t>(entries);
    return limits;
}

uint64_t MyDownloader::minBytesPerSecondFromSettings() {
    const int64_t floor = positiveSetting(kMinBytesPerSecondKey);
    return floor > 0 ? static_cast<uint64_t>(floor) : kDefaultMinBytesPerSecond;
}

void MyDownloader::setCaFile(const std::string& path) {
    gCaFile = path;
}

MyDownloader::~MyDownloader() {
    cancel();
}

void MyDownloader::setDelegate(MyDownloaderDelegate* delegate) {
    _job->delegate = delegate;
}

MyDownloaderDelegate* MyDownloader::getDelegate() const {
    return _job->delegate;
}

void MyDownloader::download() {
    if (_job->running.load()) {
        pn::log("download of %s is already running", _job->packageUrl.c_str());
        return;
    }
    // Each start gets a fresh job; calls still queued by an earlier one are dropped.
    auto job = std::make_shared<Job>();
    job->packageUrl = _job->packageUrl;
    job->storagePath = _job->storagePath;
    job->limits = _job->limits;
    job->minBytesPerSecond = _job->minBytesPerSecond;
    job->caFile = _job->caFile;
    job->ownedFiles = _job->ownedFiles;
    job->delegate = _job->delegate;
    _job->cancelled = true;
    _job = job;

    initCurlOnce();
    if (!createDirectory(job->storagePath)) {
        pn::log("can not create directory %s", job->storagePath.c_str());
        postError(job, CreateFile);
        return;
    }
    job->running = true;
    gRunningWorkers.fetch_add(1);
    try {
        std::thread([job] { runJob(job); }).detach();
    } catch (const std::system_error& e) {
        job->running = false;
        gRunningWorkers.fetch_sub(1);
        pn::log("can not start the download of %s: %s", job->packageUrl.c_str(), e.what());
        postError(job, Network);
    }
}

void MyDownloader::pause() {
    _job->paused = true;
}

void MyDownloader::cancel() {
    _job->cancelled = true;
}

void MyDownloader::downloadAndUncompress() {
    if (_job->running.exchange(true)) {
        pn::log("download of %s is already running", _job->packageUrl.c_str());
        return;
    }
    initCurlOnce();
    gRunningWorkers.fetch_add(1);
    runJob(_job);
}

bool MyDownloader::uncompress(const std::string& fileName) {
    return unpack(_job.get(), _job->storagePath + fileName);
}

bool MyDownloader::fetch() {
    if (_job->running.exchange(true)) {
        pn::log("download of %s is already running", _job->packageUrl.c_str());
        return false;
    }
    initCurlOnce();
    _job->zipPath = getZipPath();
    _job->validatorPath = _job->zipPath + kValidatorSuffix;
    Outcome outcome = Outcome::Stopped;
    {
        PackageFileClaim claim(_job.get());
        if (claim.held()) outcome = fetchPackage(_job.get());
    }
    _job->running = false;
    return outcome == Outcome::Success;
}

bool MyDownloader::createDirectory(const std::string& path) {
    // Like the unpacked folders: 0755 under the process's creation mask, so that no other local
    // user can plant files where packages are stored.
    if (::mkdir(path.c_str(), 0755) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

const std::string& MyDownloader::getPackageUrl() const {
    return _job->packageUrl;
}

const std::string& MyDownloader::getStoragePath() const {
    return _job->storagePath;
}

std::string MyDownloader::getZipPath() const {
    return _job->storagePath + fileNameOf(_job->packageUrl);
}

int MyDownloader::runningWorkers() {
    return gRunningWorkers.load();
}

}  // namespace pn
