#include "shell/PackageUnpacker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "base/Log.h"
#include "shell/ZipArchive.h"

namespace {

// Longer names are refused rather than cut.
constexpr size_t kMaxNameLength = 511;
// Directories kept open while unpacking; beyond this the cache starts again.
constexpr size_t kMaxOpenDirectories = 256;

std::string join(const std::vector<std::string>& parts, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        if (i) out += '/';
        out += parts[i];
    }
    return out;
}

// Splits an entry name into its components, dropping empty and "." ones; false when the name
// could lead outside the destination: absolute, a ".." component, a backslash (another
// system's separator that could hide one), a NUL byte, or naming nothing at all.
bool splitEntryName(const std::string& name, std::vector<std::string>& parts) {
    parts.clear();
    if (name.empty() || name[0] == '/') return false;
    if (name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
        start = end + 1;
    }
    return !parts.empty();
}

std::string realPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string out(r);
    std::free(r);
    return out;
}

// The owned files that lie inside the destination, as paths relative to it.
std::vector<std::string> ownedInside(const UnpackRequest& request) {
    std::vector<std::string> out;
    const std::string dest = realPath(request.destination);
    if (dest.empty()) return out;
    for (const std::string& owned : request.ownedFiles) {
        const size_t slash = owned.rfind('/');
        if (slash == std::string::npos) continue;
        const std::string dir = realPath(owned.substr(0, slash + 1));
        const std::string base = owned.substr(slash + 1);
        if (dir == dest)
            out.push_back(base);
        else if (dir.size() > dest.size() && dir.compare(0, dest.size() + 1, dest + "/") == 0)
            out.push_back(dir.substr(dest.size() + 1) + "/" + base);
    }
    return out;
}

// Whether the entry, or any folder it would make, is a file the library owns.
bool touchesOwned(const std::vector<std::string>& parts, const std::vector<std::string>& owned) {
    for (size_t n = 1; n <= parts.size(); ++n) {
        const std::string path = join(parts, n);
        for (const std::string& o : owned)
            if (o == path) return true;
    }
    return false;
}

bool withinLimits(const ZipArchive& zip, const UnpackLimits& limits, const std::string& zipPath) {
    uint64_t total = 0;
    for (const ZipEntry& e : zip.entries()) {
        total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
        // size > compressed x ratio, without overflowing the product.
        const bool absurd =
            e.size > 0 &&
            (e.compressedSize == 0 || e.size / e.compressedSize > limits.maxRatio ||
             (e.size / e.compressedSize == limits.maxRatio && e.size % e.compressedSize != 0));
        if (absurd) {
            pn::log("refusing %s: entry %s expands %llu bytes to %llu (more than %llu:1)",
                    zipPath.c_str(), e.name.c_str(),
                    static_cast<unsigned long long>(e.compressedSize),
                    static_cast<unsigned long long>(e.size),
                    static_cast<unsigned long long>(limits.maxRatio));
            return false;
        }
    }
    if (total > limits.maxTotalBytes) {
        pn::log("refusing %s: it declares %llu bytes, more than the limit of %llu", zipPath.c_str(),
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(limits.maxTotalBytes));
        return false;
    }
    return true;
}

// An open folder, closed when neither the tree's cache nor a queued write needs it any more.
struct Folder {
    explicit Folder(int f) : fd(f) {}
    ~Folder() {
        if (fd >= 0) ::close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const int fd;
};
using FolderPtr = std::shared_ptr<Folder>;

// The destination's folders, opened one level at a time from the destination itself without
// following links, each resolved once and kept open while the package is unpacked.
class DestinationTree {
  public:
    explicit DestinationTree(const std::string& root)
        : _root(root),
          _rootFolder(
              std::make_shared<Folder>(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {}
    DestinationTree(const DestinationTree&) = delete;
    DestinationTree& operator=(const DestinationTree&) = delete;

    bool ok() const { return _rootFolder->fd >= 0; }
    const std::string& root() const { return _root; }

    // The folder made of the first `count` parts, created where missing; null (logged) when a
    // part is not a folder or is a link.
    FolderPtr folder(const std::vector<std::string>& parts, size_t count) {
        if (_open.size() >= kMaxOpenDirectories && !_open.count(join(parts, count))) _open.clear();
        return open(parts, count);
    }

  private:
    FolderPtr open(const std::vector<std::string>& parts, size_t count) {
        if (count == 0) return _rootFolder;
        const std::string key = join(parts, count);
        auto it = _open.find(key);
        if (it != _open.end()) return it->second;
        const FolderPtr parentFolder = open(parts, count - 1);
        if (!parentFolder) return nullptr;
        const int parent = parentFolder->fd;
        const std::string& name = parts[count - 1];
        const bool made = ::mkdirat(parent, name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            pn::log("can not create directory %s%s: %s", _root.c_str(), key.c_str(),
                    std::strerror(errno));
            return nullptr;
        }
        const int fd =
            ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            struct stat st;
            if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                pn::log("refusing %s%s: it is a link, not inside the destination", _root.c_str(),
                        key.c_str());
            else
                pn::log("can not create directory %s%s", _root.c_str(), key.c_str());
            return nullptr;
        }
        if (made) {
            // The folder is for everyone, whatever the process's creation mask.
            ::fchmod(fd, 0777);
            pn::log("create directory %s%s", _root.c_str(), key.c_str());
        }
        auto folder = std::make_shared<Folder>(fd);
        _open.emplace(key, folder);
        return folder;
    }

    std::string _root;
    FolderPtr _rootFolder;
    std::unordered_map<std::string, FolderPtr> _open;
};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Creates a file in its folder with the given bytes, in one write where the system allows; a
// file that could not be completed is removed.
bool writeWholeFile(int folderFd, const std::string& base, const std::string& target,
                    const char* data, size_t size) {
    const int fd = ::openat(folderFd, base.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        pn::log("can not open destination file %s", target.c_str());
        return false;
    }
    bool ok = writeAll(fd, data, size);
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        pn::log("can not write file %s", target.c_str());
        ::unlinkat(folderFd, base.c_str(), 0);
    }
    return ok;
}

// The cores this process may run on (fewer than the machine's when it is pinned).
unsigned coresAvailable() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// Writes whole files on a few threads while the caller reads and inflates the next entries:
// creating thousands of small files is the system's work, and it overlaps. Every name and
// folder was checked and resolved before a file is queued; the writers only create the file
// inside its open folder, as the caller would.
class FileWriters {
  public:
    struct Job {
        FolderPtr folder;
        std::string base;
        std::string target;
        std::unique_ptr<char[]> data;
        size_t size = 0;
    };

    FileWriters() {
        const unsigned cores = coresAvailable();
        const unsigned count = cores > 1 ? std::min(cores - 1, kMaxWriters) : 0;
        for (unsigned i = 0; i < count; ++i)
            _threads.emplace_back([this] { loop(); });
    }
    ~FileWriters() { finish(); }
    FileWriters(const FileWriters&) = delete;
    FileWriters& operator=(const FileWriters&) = delete;

    // Queues the file (or writes it at once without writer threads); waits while too many
    // bytes are queued. A second file of the same name waits for the first to be written.
    void add(Job job) {
        if (_threads.empty()) {
            if (!writeWholeFile(job.folder->fd, job.base, job.target, job.data.get(), job.size))
                _failed = true;
            return;
        }
        if (!_queuedNames.insert(job.target).second) drain();
        std::unique_lock<std::mutex> lock(_mutex);
        _room.wait(lock, [&] { return _queuedBytes == 0 || _queuedBytes + job.size <= kMaxBytes; });
        _queuedBytes += job.size;
        _jobs.push_back(std::move(job));
        _wake.notify_one();
    }
    bool failed() const { return _failed.load(); }
    // Waits until every queued file is written.
    void drain() {
        std::unique_lock<std::mutex> lock(_mutex);
        _idle.wait(lock, [&] { return _jobs.empty() && _busy == 0; });
        _queuedNames.clear();
    }
    // Writes what is queued and stops the threads; true when every file was written.
    bool finish() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads)
            t.join();
        _threads.clear();
        return !_failed.load();
    }

  private:
    static constexpr unsigned kMaxWriters = 4;
    static constexpr size_t kMaxBytes = 64u << 20;

    void loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty()) return;
                job = std::move(_jobs.front());
                _jobs.pop_front();
                ++_busy;
            }
            // After a failure the rest is not written: the package has failed already.
            if (!_failed.load() &&
                !writeWholeFile(job.folder->fd, job.base, job.target, job.data.get(), job.size))
                _failed = true;
            const size_t size = job.size;
            job = Job();  // the folder and the bytes go before the next wait
            {
                std::lock_guard<std::mutex> lock(_mutex);
                --_busy;
                _queuedBytes -= size;
                if (_jobs.empty() && _busy == 0) _idle.notify_all();
            }
            _room.notify_one();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake, _room, _idle;
    std::deque<Job> _jobs;
    size_t _queuedBytes = 0;
    int _busy = 0;
    bool _stopping = false;
    std::atomic<bool> _failed{false};
    std::vector<std::thread> _threads;
    std::unordered_set<std::string> _queuedNames;  // the caller's own
};

// Writes one file entry into its folder; a file that could not be completed is removed.
bool writeFileEntry(ZipArchive& zip, const ZipEntry& entry, int folderFd, const std::string& base,
                    const std::string& target) {
    const int fd = ::openat(folderFd, base.c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        pn::log("can not open destination file %s", target.c_str());
        return false;
    }
    bool writeFailed = false;
    bool ok = zip.extract(entry, [&](const char* data, size_t size) {
        if (writeAll(fd, data, size)) return true;
        writeFailed = true;
        return false;
    });
    if (::close(fd) != 0 && ok) writeFailed = true, ok = false;
    if (writeFailed) pn::log("can not write file %s", target.c_str());
    if (!ok)
        ::unlinkat(folderFd, base.c_str(), 0);  // a half-written file must not pass for content
    return ok;
}

enum class EntryResult { Unpacked, Skipped, Failed };

EntryResult unpackEntry(ZipArchive& zip, const ZipEntry& entry, DestinationTree& tree,
                        FileWriters& writers, const UnpackRequest& request,
                        const std::vector<std::string>& owned, std::vector<std::string>& parts) {
    if (entry.name.size() > kMaxNameLength) {
        pn::log("entry name of %zu bytes is too long in %s", entry.name.size(),
                request.zipPath.c_str());
        return EntryResult::Failed;
    }
    if (!splitEntryName(entry.name, parts)) {
        pn::log("refusing entry %s: it is not inside the destination",
                std::string(entry.name.c_str()).c_str());
        return EntryResult::Failed;
    }
    if (entry.isSymlink()) {
        pn::log("refusing entry %s: symbolic links are not unpacked", entry.name.c_str());
        return EntryResult::Failed;
    }
    const bool isDir = entry.isDirectory();
    if (parts[0] != request.topFolder || (!isDir && parts.size() < 2)) {
        pn::log("skipping entry %s: the package's files belong under %s/", entry.name.c_str(),
                request.topFolder.c_str());
        return EntryResult::Skipped;
    }
    if (touchesOwned(parts, owned)) {
        pn::log("skipping entry %s: it would replace a file of the library", entry.name.c_str());
        return EntryResult::Skipped;
    }
    const size_t folderParts = isDir ? parts.size() : parts.size() - 1;
    FolderPtr folder = tree.folder(parts, folderParts);
    if (!folder) return EntryResult::Failed;
    if (isDir) return EntryResult::Unpacked;
    const std::string target = tree.root() + join(parts, parts.size());
    if (!ZipArchive::fitsWhole(entry)) {
        // Streamed in blocks; only another file of this name could be waiting to be written.
        writers.drain();
        return writeFileEntry(zip, entry, folder->fd, parts.back(), target) ? EntryResult::Unpacked
                                                                            : EntryResult::Failed;
    }
    FileWriters::Job job;
    job.size = static_cast<size_t>(entry.size);
    job.data.reset(new (std::nothrow) char[std::max<size_t>(job.size, 1)]);
    if (!job.data) {
        pn::log("can not read zip file %s: out of memory", entry.name.c_str());
        return EntryResult::Failed;
    }
    if (!zip.readWhole(entry, job.data.get())) return EntryResult::Failed;
    job.folder = std::move(folder);
    job.base = parts.back();
    job.target = target;
    writers.add(std::move(job));
    return EntryResult::Unpacked;
}

bool unpackEntries(ZipArchive& zip, const UnpackRequest& request) {
    DestinationTree tree(request.destination);
    if (!tree.ok()) {
        pn::log("can not create directory %s", request.destination.c_str());
        return false;
    }
    const std::vector<std::string> owned = ownedInside(request);
    std::vector<std::string> parts;
    size_t unpacked = 0;
    FileWriters writers;
    for (const ZipEntry& entry : zip.entries()) {
        if (writers.failed()) return false;
        switch (unpackEntry(zip, entry, tree, writers, request, owned, parts)) {
            case EntryResult::Failed:
                return false;
            case EntryResult::Unpacked:
                ++unpacked;
                break;
            case EntryResult::Skipped:
                break;
        }
    }
    if (!writers.finish()) return false;
    // An empty package would mark the content as present while nothing is there.
    if (unpacked == 0) {
        pn::log("downloaded zip file %s has no entries under %s/", request.zipPath.c_str(),
                request.topFolder.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string topFolderOf(const std::string& packageFileName) {
    const std::string suffix = ".zip";
    if (packageFileName.size() > suffix.size() &&
        packageFileName.compare(packageFileName.size() - suffix.size(), suffix.size(), suffix) == 0)
        return packageFileName.substr(0, packageFileName.size() - suffix.size());
    return packageFileName;
}

bool unpackPackage(const UnpackRequest& request) {
    bool ok = false;
    {
        ZipArchive zip;
        if (zip.open(request.zipPath)) {
            pn::log("start uncompressing");
            ok = withinLimits(zip, request.limits, request.zipPath) && unpackEntries(zip, request);
        }
    }
    std::remove(request.zipPath.c_str());
    return ok;
}
