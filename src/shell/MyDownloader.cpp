#include "shell/MyDownloader.h"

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
#include "shell/PackageUnpacker.h"

namespace {

std::atomic<int> gRunningWorkers{0};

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
    std::string contentRange;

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

// What a resumed request's answer means for the file on disk; decided once per transfer, at the
// first body block or at the end when no body came.
void decideBody(MyDownloader::Job* job) {
    if (job->bodyDecided) return;
    job->bodyDecided = true;
    if (!job->resumed) return;
    long code = responseCode(job);
    if (code == 206) {
        long long start, total;
        parseContentRange(job->contentRange, start, total);
        if (start != static_cast<long long>(job->bytesToSkip.load())) {
            pn::log("server resumed %s at another offset", job->zipPath.c_str());
            job->refusedAnswer = true;
        }
    } else if (code == 200) {
        // The whole package instead of the rest: start the file afresh.
        pn::log("server sent the whole package, restarting %s", job->zipPath.c_str());
        if (::ftruncate(job->fd, 0) != 0) job->writeFailed = true;
        job->bytesToSkip = 0;
        job->resumed = false;
    } else if (code == 416) {
        job->discardBody = true;
    } else {
        // An error page is not the rest of the package: the partial stays as it was.
        pn::log("server answered status %ld to resuming %s", code, job->zipPath.c_str());
        job->refusedAnswer = true;
    }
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

size_t headerFunc(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<MyDownloader::Job*>(userData);
    size_t n = size * count;
    std::string line(data, n);
    if (line.compare(0, 5, "HTTP/") == 0) job->contentRange.clear();
    if (strncasecmp(line.c_str(), "content-range:", 14) == 0) {
        job->contentRange = line.substr(14);
        while (!job->contentRange.empty() &&
               (job->contentRange.back() == '\r' || job->contentRange.back() == '\n'))
            job->contentRange.pop_back();
    }
    return n;
}

size_t writeFunc(char* data, size_t size, size_t count, void* userData) {
    auto* job = static_cast<MyDownloader::Job*>(userData);
    size_t n = size * count;
    if (job->stopRequested()) return 0;
    decideBody(job);
    if (job->refusedAnswer || job->writeFailed) return 0;
    if (job->discardBody) return n;
    if (!writeAll(job, data, n)) {
        if (!job->stopRequested()) job->writeFailed = true;
        return 0;
    }
    return n;
}

int progressFunc(void* clientData, curl_off_t totalToDownload, curl_off_t nowDownloaded,
                 curl_off_t /*totalToUpload*/, curl_off_t /*nowUploaded*/) {
    auto* job = static_cast<MyDownloader::Job*>(clientData);
    // Pausing and cancelling end the transfer from inside it, on the worker's own thread.
    if (job->stopRequested()) return 1;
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
bool openPackageFile(MyDownloader::Job* job) {
    job->bytesToSkip = 0;
    job->fd = ::open(job->zipPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (job->fd < 0) return false;
    struct stat st;
    if (::fstat(job->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(job->fd);
        job->fd = -1;
        return false;
    }
    job->bytesToSkip = static_cast<uint64_t>(st.st_size);
    job->resumed = st.st_size > 0;
    return true;
}

void setTransferOptions(MyDownloader::Job* job, char* errorText, char* range, size_t rangeSize) {
    CURL* curl = job->curl;
    curl_easy_setopt(curl, CURLOPT_URL, job->packageUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    if (job->resumed) {
        // An explicit range rather than the library's resume, so that a server answering with
        // the whole package can be taken up from the start instead of failing the transfer.
        std::snprintf(range, rangeSize, "%llu-",
                      static_cast<unsigned long long>(job->bytesToSkip.load()));
        curl_easy_setopt(curl, CURLOPT_RANGE, range);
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
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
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

    CURLcode res = curl_easy_perform(job->curl);
    if (res == CURLE_OK) decideBody(job);  // an answer without a body
    const long code = responseCode(job);
    curl_easy_cleanup(job->curl);
    job->curl = nullptr;
    const bool closeFailed = ::close(job->fd) != 0;
    job->fd = -1;

    if (job->stopRequested()) {
        pn::log("download of %s stopped", job->packageUrl.c_str());
        return Outcome::Stopped;
    }
    if (job->writeFailed || closeFailed) {
        pn::log("can not write file %s", job->zipPath.c_str());
        std::remove(job->zipPath.c_str());
        return Outcome::CreateFile;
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
    if (res != CURLE_OK && !job->refusedAnswer)
        pn::log("%s: %s", job->packageUrl.c_str(),
                errorText[0] ? errorText : curl_easy_strerror(res));
    else
        pn::log("%s: the server refused to resume (status %ld)", job->packageUrl.c_str(), code);
    // The partial stays for the next start, unless it is longer than the package itself.
    if (stale) {
        std::remove(job->zipPath.c_str());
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
    if (fileName.empty() || fileName == "." || fileName == "..") {
        pn::log("can not create file %s", job->zipPath.c_str());
        return Outcome::CreateFile;
    }
    PackageFileClaim claim(job);
    if (!claim.held()) return Outcome::Stopped;
    Outcome fetched = fetchPackage(job);
    if (fetched != Outcome::Success) return fetched;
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
    pn::UserDefault* store = pn::UserDefault::getInstance();
    _job->ownedFiles = {store->getStorePath(), store->getStorePath() + ".tmp"};
}

UnpackLimits MyDownloader::limitsFromSettings() {
    UnpackLimits limits;
    pn::UserDefault* store = pn::UserDefault::getInstance();
    const int megabytes = store->getIntegerForKey(kMaxMegabytesKey, 0);
    const int ratio = store->getIntegerForKey(kMaxRatioKey, 0);
    const int entries = store->getIntegerForKey(kMaxEntriesKey, 0);
    if (megabytes > 0) limits.maxTotalBytes = static_cast<uint64_t>(megabytes) << 20;
    if (ratio > 0) limits.maxRatio = static_cast<uint64_t>(ratio);
    if (entries > 0) limits.maxEntries = static_cast<uint64_t>(entries);
    if (megabytes < 0 || ratio < 0 || entries < 0)
        pn::log("package limits below zero in the settings; using the defaults");
    return limits;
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
    Outcome outcome = Outcome::Stopped;
    {
        PackageFileClaim claim(_job.get());
        if (claim.held()) outcome = fetchPackage(_job.get());
    }
    _job->running = false;
    return outcome == Outcome::Success;
}

bool MyDownloader::createDirectory(const std::string& path) {
    // The mode is set explicitly instead of clearing the process-wide creation mask, which
    // would race with files the main thread creates meanwhile.
    if (::mkdir(path.c_str(), 0777) == 0) {
        ::chmod(path.c_str(), 0777);
        return true;
    }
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
