#include "content/PackageUnpacker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <libdeflate.h>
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
#include "content/ZipArchive.h"

namespace pn {

namespace {

// Longer names are refused rather than cut.
constexpr size_t kMaxNameLength = 511;
// Directories kept open while unpacking; beyond this the cache starts again.
constexpr size_t kMaxOpenDirectories = 256;
// Others may read and enter a story's folders, not change them (the creation mask still applies).
constexpr mode_t kFolderMode = 0755;
// Skipped entries named one by one in the log; the rest are counted.
constexpr size_t kSkippedNamed = 10;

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

// What a package may cost on the file system it unpacks into: a folder or an empty file takes
// a block of it whatever its declared size.
uint64_t blockSizeOf(const std::string& destination) {
    struct statvfs fs {};
    if (::statvfs(destination.c_str(), &fs) == 0 && fs.f_frsize > 0) return fs.f_frsize;
    return 4096;
}

bool entryTooDense(const ZipEntry& e, uint64_t maxRatio) {
    // size > compressed x ratio, without overflowing the product.
    return e.size > 0 &&
           (e.compressedSize == 0 || e.size / e.compressedSize > maxRatio ||
            (e.size / e.compressedSize == maxRatio && e.size % e.compressedSize != 0));
}

bool withinLimits(const ZipArchive& zip, const UnpackRequest& request, uint64_t blockSize) {
    const UnpackLimits& limits = request.limits;
    const char* zipPath = request.zipPath.c_str();
    if (zip.entries().size() > limits.maxEntries) {
        pn::log("refusing %s: it holds %zu entries, more than the limit of %llu", zipPath,
                zip.entries().size(), static_cast<unsigned long long>(limits.maxEntries));
        return false;
    }
    uint64_t total = 0;
    for (const ZipEntry& e : zip.entries()) {
        const uint64_t cost = e.size == 0 ? blockSize : e.size;
        total = cost > UINT64_MAX - total ? UINT64_MAX : total + cost;
        if (entryTooDense(e, limits.maxRatio)) {
            pn::log("refusing %s: entry %s expands %llu bytes to %llu (more than %llu:1)", zipPath,
                    e.name.c_str(), static_cast<unsigned long long>(e.compressedSize),
                    static_cast<unsigned long long>(e.size),
                    static_cast<unsigned long long>(limits.maxRatio));
            return false;
        }
    }
    if (total > limits.maxTotalBytes) {
        pn::log("refusing %s: it declares %llu bytes, more than the limit of %llu", zipPath,
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(limits.maxTotalBytes));
        return false;
    }
    const uint64_t packageSize = zip.fileSize();
    if (limits.maxRatio > 0 && packageSize <= UINT64_MAX / limits.maxRatio &&
        total > packageSize * limits.maxRatio) {
        pn::log("refusing %s: it declares %llu bytes for a package of %llu (more than %llu:1)",
                zipPath, static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(packageSize),
                static_cast<unsigned long long>(limits.maxRatio));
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
        const bool made = ::mkdirat(parent, name.c_str(), kFolderMode) == 0;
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
        if (made) pn::log("create directory %s%s", _root.c_str(), key.c_str());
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

// A file being written under a fresh name in its folder, renamed over its target when complete.
// Whatever stands at the target (a file, a hard link to one elsewhere, a FIFO, a link) is never
// opened: the rename replaces the name. Until then the target is untouched; a file that could
// not be completed is removed.
class PendingFile {
  public:
    PendingFile(int folderFd, const std::string& base, const std::string& target)
        : _folderFd(folderFd), _base(base), _target(target) {}
    ~PendingFile() {
        if (_fd >= 0) ::close(_fd);
        if (!_tempName.empty()) ::unlinkat(_folderFd, _tempName.c_str(), 0);
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the fresh file; false (logged) when nothing can be created.
    bool create() {
        static const std::string prefix = ".pn-unpack." + std::to_string(::getpid()) + ".";
        static std::atomic<unsigned> serial{0};
        for (int attempt = 0; attempt < 100 && _fd < 0; ++attempt) {
            const std::string name = prefix + std::to_string(serial.fetch_add(1));
            _fd = ::openat(_folderFd, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (_fd >= 0)
                _tempName = name;
            else if (errno != EEXIST)
                break;
        }
        if (_fd < 0) pn::log("can not open destination file %s", _target.c_str());
        return _fd >= 0;
    }
    bool write(const char* data, size_t size) {
        if (writeAll(_fd, data, size)) return true;
        _writeFailed = true;
        return false;
    }
    bool writeFailed() const { return _writeFailed; }
    // Closes the file and renames it over the target; false (logged) when the bytes did not
    // all reach the file or the rename failed, as it does when a folder stands at the target
    // (looked for only then: a fresh folder has nothing at the name).
    bool commit() {
        const bool closed = ::close(_fd) == 0;
        _fd = -1;
        if (_writeFailed || !closed) {
            pn::log("can not write file %s", _target.c_str());
            return false;
        }
        if (::renameat(_folderFd, _tempName.c_str(), _folderFd, _base.c_str()) != 0) {
            const int error = errno;
            struct stat st;
            if (::fstatat(_folderFd, _base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode))
                pn::log("can not open destination file %s: a folder stands at its name",
                        _target.c_str());
            else
                pn::log("can not write file %s: %s", _target.c_str(), std::strerror(error));
            return false;
        }
        _tempName.clear();
        return true;
    }

  private:
    const int _folderFd;
    const std::string& _base;
    const std::string& _target;
    int _fd = -1;
    std::string _tempName;
    bool _writeFailed = false;
};

// Creates a file in its folder with the given bytes, in one write where the system allows.
bool writeWholeFile(int folderFd, const std::string& base, const std::string& target,
                    const char* data, size_t size) {
    PendingFile file(folderFd, base, target);
    if (!file.create()) return false;
    file.write(data, size);
    return file.commit();
}

// The cores this process may run on (fewer than the machine's when it is pinned).
unsigned coresAvailable() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::thread::hardware_concurrency();
}

// A buffer that keeps its memory from one file to the next (fresh pages cost a fault each).
class Buffer {
  public:
    // Room for size bytes (at least one), or null (logged) when there is no memory for them.
    char* room(size_t size, const ZipEntry& e) {
        if (!_data || _size < size) {
            _data.reset();
            _size = std::max<size_t>(size, 1);
            _data.reset(new (std::nothrow) char[_size]);
            if (!_data) {
                _size = 0;
                pn::log("can not read zip file %s: out of memory", e.name.c_str());
            }
        }
        return _data.get();
    }
    // Gives back the memory of a large file; small ones keep theirs for the next file.
    void trim() {
        if (_size <= kKeptBytes) return;
        _data.reset();
        _size = 0;
    }

  private:
    static constexpr size_t kKeptBytes = size_t{1} << 20;
    std::unique_ptr<char[]> _data;
    size_t _size = 0;
};

// Reads, inflates and writes whole files on a few threads while the caller looks at the next
// entries: creating thousands of small files is the system's work, and it overlaps, as does
// inflating on more than one core. Every name and folder was checked and resolved, and the
// entry's data found in the archive, before a file is queued; a worker checks the bytes (size,
// CRC) before it creates the file inside its open folder, as the caller would.
class FileWriters {
  public:
    struct Job {
        ZipEntry entry;
        uint64_t start = 0;  // of the compressed bytes in the archive
        FolderPtr folder;
        std::string base;
        std::string target;
    };

    explicit FileWriters(const ZipArchive& zip) : _zip(zip), _callerWorker(zip) {
        // On every core: the caller's own share (finding the folder, reading a header) is small
        // beside reading, inflating and writing.
        const unsigned cores = coresAvailable();
        const unsigned count = cores > 1 ? std::min(cores, kMaxWriters) : 0;
        for (unsigned i = 0; i < count; ++i)
            _threads.emplace_back([this] { loop(); });
    }
    ~FileWriters() { finish(); }
    FileWriters(const FileWriters&) = delete;
    FileWriters& operator=(const FileWriters&) = delete;

    // Queues the file (or writes it at once without writer threads); waits while many files
    // are queued. A second file of the same name waits for the first to be written.
    void add(Job job) {
        if (_threads.empty()) {
            if (!_failed.load() && !_callerWorker.write(job)) _failed = true;
            return;
        }
        if (!_queuedNames.insert(job.target).second) drain();
        std::unique_lock<std::mutex> lock(_mutex);
        _room.wait(lock, [&] { return _jobs.size() < kMaxQueued; });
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
    static constexpr size_t kMaxQueued = 4096;
    static constexpr size_t kLookAhead = 256;

    // One thread's decompressor and buffers, reused from file to file.
    class Worker {
      public:
        explicit Worker(const ZipArchive& zip) : _zip(zip) {}
        ~Worker() {
            if (_inflater) libdeflate_free_decompressor(_inflater);
        }
        Worker(const Worker&) = delete;
        Worker& operator=(const Worker&) = delete;

        // Reads, decodes and checks the entry, then writes its file; false (logged) on any
        // failure.
        bool write(const Job& job) {
            const ZipEntry& e = job.entry;
            const size_t inSize = static_cast<size_t>(e.compressedSize);
            const size_t outSize = static_cast<size_t>(e.size);
            const bool stored = e.method == ZipArchive::Stored;
            char* in = _input.room(inSize, e);
            char* out = stored ? in : _output.room(outSize, e);
            if (!in || !out) return false;
            if (!_zip.readAt(job.start, in, inSize)) {
                pn::log("can not read zip file %s", e.name.c_str());
                return false;
            }
            if (!stored && !_inflater) _inflater = libdeflate_alloc_decompressor();
            bool written =
                ZipArchive::decode(e, reinterpret_cast<const unsigned char*>(in), out, _inflater) &&
                writeWholeFile(job.folder->fd, job.base, job.target, out, outSize);
            _input.trim();
            _output.trim();
            return written;
        }

      private:
        const ZipArchive& _zip;
        libdeflate_decompressor* _inflater = nullptr;
        Buffer _input, _output;
    };

    // The first queued job whose folder no other worker is writing in, looking a few jobs
    // ahead, else the first: files made in one folder at once wait for each other on the
    // folder's lock in the system. Files of one name never wait together (see add), so their
    // order does not matter.
    Job takeJob() {
        const size_t ahead = std::min(_jobs.size(), kLookAhead);
        size_t pick = 0;
        while (pick < ahead && std::find(_writing.begin(), _writing.end(),
                                         _jobs[pick].folder.get()) != _writing.end())
            ++pick;
        if (pick == ahead) pick = 0;
        Job job = std::move(_jobs[pick]);
        _jobs.erase(_jobs.begin() + static_cast<std::ptrdiff_t>(pick));
        return job;
    }

    void loop() {
        Worker worker(_zip);
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
                if (_jobs.empty()) return;
                job = takeJob();
                _writing.push_back(job.folder.get());
                ++_busy;
            }
            _room.notify_one();
            // After a failure the rest is not written: the package has failed already.
            if (!_failed.load() && !worker.write(job)) _failed = true;
            const Folder* folder = job.folder.get();
            job = Job();  // the folder goes before the next wait
            {
                std::lock_guard<std::mutex> lock(_mutex);
                _writing.erase(std::find(_writing.begin(), _writing.end(), folder));
                --_busy;
                if (_jobs.empty() && _busy == 0) _idle.notify_all();
            }
        }
    }

    const ZipArchive& _zip;
    std::mutex _mutex;
    std::condition_variable _wake, _room, _idle;
    std::deque<Job> _jobs;
    std::vector<const Folder*> _writing;  // of the jobs being written, one entry each
    int _busy = 0;
    bool _stopping = false;
    std::atomic<bool> _failed{false};
    std::vector<std::thread> _threads;
    Worker _callerWorker;                          // without threads
    std::unordered_set<std::string> _queuedNames;  // the caller's own
};

// Streams one file entry into its folder.
bool writeFileEntry(ZipArchive& zip, const ZipEntry& entry, int folderFd, const std::string& base,
                    const std::string& target) {
    PendingFile file(folderFd, base, target);
    if (!file.create()) return false;
    // A half-written file must not pass for content: without the commit it is removed.
    const bool ok =
        zip.extract(entry, [&](const char* data, size_t size) { return file.write(data, size); });
    if (!ok && file.writeFailed()) pn::log("can not write file %s", target.c_str());
    return ok && file.commit();
}

enum class EntryResult { File, Folder, Skipped, Failed };

// Names the first few skipped entries and counts the rest: a package of a million stray
// entries must not write a million log lines.
class SkipLog {
  public:
    void skip(const std::string& entry, const char* why) {
        if (_count++ < kSkippedNamed) pn::log("skipping entry %s: %s", entry.c_str(), why);
    }
    void finish(const std::string& zipPath) const {
        if (_count > kSkippedNamed)
            pn::log("skipped %zu more entries of %s", _count - kSkippedNamed, zipPath.c_str());
    }

  private:
    size_t _count = 0;
};

EntryResult unpackEntry(ZipArchive& zip, const ZipEntry& entry, DestinationTree& tree,
                        FileWriters& writers, const UnpackRequest& request,
                        const std::vector<std::string>& owned, std::vector<std::string>& parts,
                        SkipLog& skips) {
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
        const std::string why = "the package's files belong under " + request.topFolder + "/";
        skips.skip(entry.name, why.c_str());
        return EntryResult::Skipped;
    }
    if (touchesOwned(parts, owned)) {
        skips.skip(entry.name, "it would replace a file of the library");
        return EntryResult::Skipped;
    }
    const size_t folderParts = isDir ? parts.size() : parts.size() - 1;
    FolderPtr folder = tree.folder(parts, folderParts);
    if (!folder) return EntryResult::Failed;
    if (isDir) return EntryResult::Folder;
    const std::string target = tree.root() + join(parts, parts.size());
    if (!ZipArchive::fitsWhole(entry)) {
        // Streamed in blocks; only another file of this name could be waiting to be written.
        writers.drain();
        return writeFileEntry(zip, entry, folder->fd, parts.back(), target) ? EntryResult::File
                                                                            : EntryResult::Failed;
    }
    FileWriters::Job job;
    if (!zip.begin(entry, job.start)) return EntryResult::Failed;
    job.entry = entry;
    job.folder = std::move(folder);
    job.base = parts.back();
    job.target = target;
    writers.add(std::move(job));
    return EntryResult::File;
}

bool unpackEntries(ZipArchive& zip, const UnpackRequest& request) {
    DestinationTree tree(request.destination);
    if (!tree.ok()) {
        pn::log("can not create directory %s", request.destination.c_str());
        return false;
    }
    const std::vector<std::string> owned = ownedInside(request);
    std::vector<std::string> parts;
    size_t files = 0;
    SkipLog skips;
    FileWriters writers(zip);
    bool failed = false;
    for (const ZipEntry& entry : zip.entries()) {
        if (writers.failed()) return false;
        const EntryResult r = unpackEntry(zip, entry, tree, writers, request, owned, parts, skips);
        if (r == EntryResult::Failed) {
            failed = true;
            break;
        }
        if (r == EntryResult::File) ++files;
    }
    skips.finish(request.zipPath);
    if (!writers.finish() || failed) return false;
    // A package of folders alone would mark the content as present while nothing is there.
    if (files == 0) {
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
            ok = withinLimits(zip, request, blockSizeOf(request.destination)) &&
                 unpackEntries(zip, request);
        }
    }
    std::remove(request.zipPath.c_str());
    return ok;
}

}  // namespace pn
