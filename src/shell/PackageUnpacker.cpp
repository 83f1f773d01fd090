#include "shell/PackageUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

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

// The destination's folders, opened one level at a time from the destination itself without
// following links, each resolved once and kept open while the package is unpacked.
class DestinationTree {
  public:
    explicit DestinationTree(const std::string& root) : _root(root) {
        _rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~DestinationTree() { closeAll(); }
    DestinationTree(const DestinationTree&) = delete;
    DestinationTree& operator=(const DestinationTree&) = delete;

    bool ok() const { return _rootFd >= 0; }
    const std::string& root() const { return _root; }

    // The folder made of the first `count` parts, created where missing; -1 (logged) when a
    // part is not a folder or is a link.
    int folder(const std::vector<std::string>& parts, size_t count) {
        if (_open.size() >= kMaxOpenDirectories && !_open.count(join(parts, count))) closeAll();
        return open(parts, count);
    }

  private:
    int open(const std::vector<std::string>& parts, size_t count) {
        if (count == 0) return _rootFd;
        const std::string key = join(parts, count);
        auto it = _open.find(key);
        if (it != _open.end()) return it->second;
        const int parent = open(parts, count - 1);
        if (parent < 0) return -1;
        const std::string& name = parts[count - 1];
        const bool made = ::mkdirat(parent, name.c_str(), 0777) == 0;
        if (!made && errno != EEXIST) {
            pn::log("can not create directory %s%s: %s", _root.c_str(), key.c_str(),
                    std::strerror(errno));
            return -1;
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
            return -1;
        }
        if (made) {
            // The folder is for everyone, whatever the process's creation mask.
            ::fchmod(fd, 0777);
            pn::log("create directory %s%s", _root.c_str(), key.c_str());
        }
        _open.emplace(key, fd);
        return fd;
    }

    void closeAll() {
        for (auto& [key, fd] : _open)
            ::close(fd);
        _open.clear();
    }

    std::string _root;
    int _rootFd = -1;
    std::unordered_map<std::string, int> _open;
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
                        const UnpackRequest& request, const std::vector<std::string>& owned,
                        std::vector<std::string>& parts) {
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
    const int folderFd = tree.folder(parts, folderParts);
    if (folderFd < 0) return EntryResult::Failed;
    if (isDir) return EntryResult::Unpacked;
    const std::string target = tree.root() + join(parts, parts.size());
    return writeFileEntry(zip, entry, folderFd, parts.back(), target) ? EntryResult::Unpacked
                                                                      : EntryResult::Failed;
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
    for (const ZipEntry& entry : zip.entries()) {
        switch (unpackEntry(zip, entry, tree, request, owned, parts)) {
            case EntryResult::Failed:
                return false;
            case EntryResult::Unpacked:
                ++unpacked;
                break;
            case EntryResult::Skipped:
                break;
        }
    }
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
