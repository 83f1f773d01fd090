#include "shell/MyDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <condition_variable>
#include <chrono>
#include <system_error>
#include <thread>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"

namespace {

std::atomic<int> gRunningWorkers{0};

constexpr size_t kBlockSize = 8192;
constexpr size_t kNameBufferSize = 512;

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

bool pathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string realPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string out(r);
    std::free(r);
    return out;
}

// An entry name may only name something strictly inside the destination: relative, no ".."
// component, no backslash (another system's separator that could hide one), no NUL byte.
bool entryNameIsSafe(const std::string& name) {
    if (name.empty() || name[0] == '/') return false;
    if (name.find('\\') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    bool namesSomething = false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") namesSomething = true;
        start = end + 1;
    }
    return namesSomething;
}

bool isSymlinkEntry(const unz_file_info64& info) {
    constexpr unsigned kUnixHost = 3;
    unsigned long mode = (info.external_fa >> 16) & 0xFFFF;
    return (info.version >> 8) == kUnixHost && (mode & S_IFMT) == S_IFLNK;
}

// Unpacks zipPath into dest (ending in a slash). The zip is deleted whatever the outcome.
bool unpackZip(const std::string& zipPath, const std::string& dest) {
    unzFile zip = unzOpen64(zipPath.c_str());
    if (!zip) {
        pn::log("can not open downloaded zip file %s", zipPath.c_str());
        std::remove(zipPath.c_str());
        return false;
    }
    auto fail = [&] {
        unzClose(zip);
        std::remove(zipPath.c_str());
        return false;
    };

    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        pn::log("can not read file global info of %s", zipPath.c_str());
        return fail();
    }
    pn::log("start uncompressing");
    // An empty package would mark the content as present while nothing is there.
    if (global.number_entry == 0) {
        pn::log("downloaded zip file %s has no entries", zipPath.c_str());
        return fail();
    }
    const std::string realDest = realPath(dest);
    if (realDest.empty()) {
        pn::log("can not create directory %s", dest.c_str());
        return fail();
    }

    if (unzGoToFirstFile(zip) != UNZ_OK) {
        pn::log("can not read file info");
        return fail();
    }
    for (;;) {
        // The name's length comes first, so that a name too long for the buffer is refused
        // instead of being cut without its terminator.
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            pn::log("can not read file info");
            return fail();
        }
        if (info.size_filename >= kNameBufferSize) {
            pn::log("entry name of %lu bytes is too long in %s", info.size_filename,
                    zipPath.c_str());
            return fail();
        }
        char nameBuf[kNameBufferSize];
        if (unzGetCurrentFileInfo64(zip, &info, nameBuf, sizeof nameBuf, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            pn::log("can not read file info");
            return fail();
        }
        const std::string name(nameBuf, info.size_filename);
        if (!entryNameIsSafe(name)) {
            pn::log("refusing entry %s: it is not inside the destination",
                    std::string(name.c_str()).c_str());
            return fail();
        }
        if (isSymlinkEntry(info)) {
            pn::log("refusing entry %s: symbolic links are not unpacked", name.c_str());
            return fail();
        }
        const std::string target = dest + name;
        const bool isDir = name.back() == '/';

        // Parent directories, also when the package has no directory entries.
        const size_t lastSlash = isDir ? name.find_last_of('/', name.size() - 2) : name.rfind('/');
        if (lastSlash != std::string::npos) {
            for (size_t i = name.find('/'); i != std::string::npos && i <= lastSlash;
                 i = name.find('/', i + 1)) {
                std::string dir = dest + name.substr(0, i);
                if (pathExists(dir) && isDirectory(dir)) continue;
                if (!MyDownloader::createDirectory(dir)) {
                    pn::log("can not create directory %s", dir.c_str());
                    return fail();
                }
                pn::log("create directory %s", dir.c_str());
            }
        }
        // A directory planted as a link inside the destination must not lead the write outside.
        const std::string parent =
            lastSlash == std::string::npos ? dest : dest + name.substr(0, lastSlash + 1);
        const std::string realParent = realPath(parent);
        if (realParent.empty() ||
            (realParent != realDest &&
             realParent.compare(0, realDest.size() + 1, realDest + "/") != 0)) {
            pn::log("refusing entry %s: it is not inside the destination", name.c_str());
            return fail();
        }

        if (isDir) {
            if (!MyDownloader::createDirectory(target)) {
                pn::log("can not create directory %s", target.c_str());
                return fail();
            }
        } else {
            if (unzOpenCurrentFile(zip) != UNZ_OK) {
                pn::log("can not open file %s", name.c_str());
                return fail();
            }
            int fd =
                ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
            FILE* out = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
            if (!out) {
                if (fd >= 0) ::close(fd);
                pn::log("can not open destination file %s", target.c_str());
                unzCloseCurrentFile(zip);
                return fail();
            }
            bool broken = false;
            char buf[kBlockSize];
            for (;;) {
                int n = unzReadCurrentFile(zip, buf, sizeof buf);
                if (n < 0) {
                    pn::log("can not read zip file %s, error code is %d", name.c_str(), n);
                    broken = true;
                    break;
                }
                if (n == 0) break;
                if (std::fwrite(buf, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
                    pn::log("can not write file %s", target.c_str());
                    broken = true;
                    break;
                }
            }
            if (std::fclose(out) != 0 && !broken) {
                pn::log("can not write file %s", target.c_str());
                broken = true;
            }
            int closed = unzCloseCurrentFile(zip);
            if (closed == UNZ_CRCERROR && !broken) {
                pn::log("crc error in zip file %s", name.c_str());
                broken = true;
            } else if (closed != UNZ_OK && !broken) {
                pn::log("can not read zip file %s, error code is %d", name.c_str(), closed);
                broken = true;
            }
            if (broken) {
                // A half-written file must not pass for content.
                std::remove(target.c_str());
                return fail();
            }
        }

        int next = unzGoToNextFile(zip);
        if (next == UNZ_END_OF_LIST_OF_FILE) break;
        if (next != UNZ_OK) {
            pn::log("can not read next file");
            return fail();
        }
    }
    unzClose(zip);
    std::remove(zipPath.c_str());
    return true;
}

}  // namespace

struct MyDownloader::Job : std::enable_shared_from_this<MyDownloader::Job> {
    // Fixed before the worker starts.
    std::string packageUrl;
    std::string storagePath;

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
    return unpackZip(job->zipPath, job->storagePath) ? Outcome::Success : Outcome::Uncompress;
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
    return unpackZip(_job->storagePath + fileName, _job->storagePath);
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
