/*
 * Turns relative asset names into full paths, reads files from disk or from mounted asset sources,
 * and writes, removes and renames files on disk. A read by name goes through fullPathForFilename,
 * which tries the search paths and then the default resource root, and ends in readAll, which asks
 * sourceFor whether a mounted source owns the path before opening it on disk. Writes, removals and
 * renames take their paths as given and do not consult the mounts. The mount table is shared by
 * the whole process and guarded by a mutex, while the search paths, roots and writable path are
 * plain fields without a lock.
 */
#include "platform/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "base/Log.h"
#include "platform/AssetSource.h"

namespace fs = std::filesystem;

namespace pn {

namespace {

// Empty stays empty, so an unset root joined to "a.png" gives "a.png", relative to the working
// directory, and not "/a.png".
std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p.push_back('/');
    return p;
}

// The mounted asset sources by root; read from the decode workers too.
std::mutex gMountMutex;
// Keys are stored through withSlash, so a mount at "/pkg/" does not claim "/pkgs/a.png". Held by
// shared_ptr so that a source handed out by sourceFor outlives an unmount during a read.
std::map<std::string, std::shared_ptr<AssetSource>> gMounts;

// When a source is mounted over the path its answer is final, with no fallback to the disk. On
// disk an error such as a denied folder counts as "no", since the error_code overload does not
// throw.
bool regularFile(const std::string& p) {
    std::string name;
    if (auto source = FileUtils::sourceFor(p, name)) return source->isFile(name);
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool directory(const std::string& p) {
    std::string name;
    if (auto source = FileUtils::sourceFor(p, name)) return source->isDirectory(name);
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Accepts files and directories alike, because fullPathForFilename serves lookups of both.
bool exists(const std::string& p) {
    std::string name;
    if (auto source = FileUtils::sourceFor(p, name))
        return source->isFile(name) || source->isDirectory(name);
    std::error_code ec;
    return fs::exists(p, ec);
}

// A mounted file's bytes into either kind of buffer.
bool readMounted(const AssetSource& source, const std::string& name, std::string& out, size_t most,
                 bool* whole) {
    // The source needs a bool to write to, while the caller's `whole` may be null.
    bool w = false;
    bool ok = source.read(name, most, out, w);
    if (whole) *whole = w;
    return ok;
}
// Sources fill strings only, so this one reads into a string and copies; readAll picks the
// overload by its buffer type.
bool readMounted(const AssetSource& source, const std::string& name,
                 std::vector<unsigned char>& out, size_t most, bool* whole) {
    std::string bytes;
    bool ok = readMounted(source, name, bytes, most, whole);
    out.assign(bytes.begin(), bytes.end());
    return ok;
}

// The file's bytes (at most `most` of them) in one buffer sized from fstat; a file that grows
// meanwhile is read to its end, one that shrinks is cut to what was read. `whole`: whether the
// end of the file was reached.
template <typename Out>
bool readAll(const std::string& path, Out& out, size_t most = SIZE_MAX, bool* whole = nullptr) {
    out.clear();
    if (whole) *whole = false;
    std::string name;
    if (auto source = FileUtils::sourceFor(path, name))
        return most > 0 && readMounted(*source, name, out, most, whole);
    // Without blocking: a FIFO at the name would otherwise wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only regular files: a folder's size means nothing, a device's bytes never end.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && most > 0;
    size_t size = ok && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    // One byte more: the end shows without a second read of a full buffer.
    out.resize(std::min(size, most - 1) + 1);
    size_t got = 0;
    bool end = false;
    while (ok) {
        // Buffer full without having seen the end: stop at the limit, or grow. A 10-byte file
        // without a limit gets 11 bytes, reads 10, then reads 0 and is whole without growing. With
        // `most` 4 the buffer is min(10, 3) + 1 = 4, the first read fills it and the loop stops
        // here with `whole` false.
        if (got == out.size()) {
            if (got >= most) break;
            out.resize(std::min(out.size() * 2, most));
        }
        ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + got, out.size() - got);
        if (n < 0 && errno == EINTR) continue;
        // Zero is the end of the file and a success; a negative count is an error, after which the
        // bytes read so far are discarded below.
        if (n <= 0) {
            ok = n == 0;
            end = ok;
            break;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    out.resize(ok ? got : 0);
    if (whole) *whole = end;
    return ok;
}

bool writeAll(const std::string& path, const void* data, size_t size) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    // The error is not checked here: if the folder could not be made, the open below fails and
    // logs it.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        log("FileUtils: cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // An empty buffer may have a null data pointer, so nothing is passed to fwrite for it.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    // fclose stands first so that it runs even after a failed write. Its result counts because
    // buffered bytes may reach the disk only then.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) log("FileUtils: writing %s failed", path.c_str());
    return ok;
}

}  // namespace

FileUtils* FileUtils::getInstance() {
    static FileUtils instance;
    return &instance;
}

// A relative XDG_DATA_HOME is ignored, as is an empty one. With HOME=/home/user and no
// XDG_DATA_HOME the result is "/home/user/.local/share/playnest/". This only composes the path;
// getWritablePath creates the folder.
std::string FileUtils::defaultWritablePath() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        std::error_code ec;
        base = fs::temp_directory_path(ec).string();
        if (base.empty()) base = "/tmp";
    }
    return withSlash(base) + "playnest/";
}

// Checks for the folder at every call, so one deleted meanwhile is made again. The path is
// returned even when creating it failed, and the failure shows in the log and in later writes.
std::string FileUtils::getWritablePath() const {
    std::string p = _writablePath.empty() ? defaultWritablePath() : _writablePath;
    if (!directory(p)) {
        std::error_code ec;
        fs::create_directories(p, ec);
        if (ec)
            log("FileUtils: cannot create writable directory %s: %s", p.c_str(),
                ec.message().c_str());
    }
    return p;
}

// An empty path brings back the default, since withSlash leaves it empty.
void FileUtils::setWritablePath(const std::string& path) {
    _writablePath = withSlash(path);
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    _searchPaths.clear();
    for (const auto& p : paths)
        addSearchPath(p);
}

// A path already in the list keeps its place, even when `front` is set. The comparison is made
// with the slash added, so "hd" and "hd/" are the same entry.
void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = withSlash(path);
    for (const auto& existing : _searchPaths)
        if (existing == p) return;
    if (front)
        _searchPaths.insert(_searchPaths.begin(), p);
    else
        _searchPaths.push_back(p);
}

std::vector<std::string> FileUtils::getSearchPaths() const {
    return _searchPaths;
}

void FileUtils::setDefaultResourceRoot(const std::string& path) {
    _defaultRoot = withSlash(path);
}

std::string FileUtils::getDefaultResourceRoot() const {
    return _defaultRoot;
}

// Worked out at each lookup, so a later change of the default root also moves the relative search
// paths. With root "/app/res/" and search paths "hd/" and "/mnt/x/", the order is "/app/res/hd/",
// "/mnt/x/", "/app/res/".
std::vector<std::string> FileUtils::roots() const {
    std::vector<std::string> out;
    auto add = [&](const std::string& r) {
        for (const auto& e : out)
            if (e == r) return;
        out.push_back(r);
    };
    for (const auto& p : _searchPaths)
        add(isAbsolutePath(p) ? p : _defaultRoot + p);
    add(_defaultRoot);
    return out;
}

// The first root that has the name wins. A name found nowhere comes back unchanged, so a result is
// no proof that the file exists; the callers here test it with regularFile or directory, which
// then look relative to the working directory.
std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty() || isAbsolutePath(filename)) return filename;
    for (const auto& root : roots()) {
        std::string candidate = root + filename;
        if (exists(candidate)) return candidate;
    }
    return filename;
}

std::string FileUtils::fullPathOfFile(const std::string& filename) const {
    std::string full = fullPathForFilename(filename);
    return regularFile(full) ? full : "";
}

bool FileUtils::isFileExist(const std::string& path) const {
    return regularFile(fullPathForFilename(path));
}

bool FileUtils::isDirectoryExist(const std::string& path) const {
    return directory(fullPathForFilename(path));
}

bool FileUtils::isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

namespace {

// One path search and one read; the one place that reports a file that cannot be read.
template <typename Out>
bool readThroughRoots(const FileUtils& fu, const std::string& filename, Out& out,
                      const char* kind) {
    out.clear();
    std::string full = fu.fullPathForFilename(filename);
    if (regularFile(full) && readAll(full, out)) return true;
    // A mounted source that fails may have left bytes in the buffer; callers get an empty one on
    // failure.
    out.clear();
    if (!filename.empty()) AssetAudit::reportMissing(kind, filename);
    return false;
}

}  // namespace

// Takes the path as it is: no search and no report to the audit. It uses no field of the instance,
// only the mount table under its mutex.
bool FileUtils::readWholeFile(const std::string& fullPath, std::string& out) {
    return readAll(fullPath, out);
}

bool FileUtils::readWholeFile(const std::string& fullPath, std::vector<unsigned char>& out) {
    return readAll(fullPath, out);
}

bool FileUtils::readFileStart(const std::string& fullPath, size_t most, std::string& out,
                              bool& whole) {
    return readAll(fullPath, out, most, &whole);
}

bool FileUtils::readFile(const std::string& filename, std::string& out, const char* kind) const {
    return readThroughRoots(*this, filename, out, kind);
}

// A missing file and an empty one both give ""; readFile tells them apart by its result.
std::string FileUtils::getStringFromFile(const std::string& filename) const {
    std::string out;
    readThroughRoots(*this, filename, out, "file");
    return out;
}

std::vector<unsigned char> FileUtils::getDataFromFile(const std::string& filename) const {
    std::vector<unsigned char> out;
    readThroughRoots(*this, filename, out, "file");
    return out;
}

bool FileUtils::writeStringToFile(const std::string& data, const std::string& fullPath) const {
    return writeAll(fullPath, data.data(), data.size());
}

bool FileUtils::writeDataToFile(const std::vector<unsigned char>& data,
                                const std::string& fullPath) const {
    return writeAll(fullPath, data.data(), data.size());
}

bool FileUtils::createDirectory(const std::string& path) const {
    if (path.empty()) return false;
    std::error_code ec;
    fs::create_directories(path, ec);
    // Asks whether the folder is there now, because create_directories returns false for one that
    // already existed.
    if (directory(path)) return true;
    log("FileUtils: cannot create directory %s: %s", path.c_str(), ec.message().c_str());
    return false;
}

// Succeeds when there is nothing to remove. The root check resolves dots and links first, so
// "/tmp/.." is refused like "/".
bool FileUtils::removeDirectory(const std::string& path) const {
    std::error_code ec;
    fs::path p(path);
    // Wiping the whole file system or the working directory is never what a caller meant.
    if (path.empty() || fs::weakly_canonical(p, ec) == fs::path("/")) {
        log("FileUtils: refusing to remove directory \"%s\"", path.c_str());
        return false;
    }
    ec.clear();
    auto st = fs::symlink_status(p, ec);
    if (ec || !fs::exists(st)) return true;  // nothing there: the goal holds
    // The status is that of the link itself, so a symbolic link to a folder is refused here and
    // its target stays untouched.
    if (!fs::is_directory(st)) {
        log("FileUtils: %s is not a directory", path.c_str());
        return false;
    }
    fs::remove_all(p, ec);  // does not follow symbolic links
    if (ec) {
        log("FileUtils: removing %s failed: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// Unlike removeDirectory, a missing path gives false, without a log line. A symbolic link is
// removed itself, even when it points to a folder or to nothing.
bool FileUtils::removeFile(const std::string& path) const {
    std::error_code ec;
    auto st = fs::symlink_status(path, ec);
    if (ec || !fs::exists(st)) return false;
    if (fs::is_directory(st)) {
        log("FileUtils: removeFile: %s is a directory", path.c_str());
        return false;
    }
    if (!fs::remove(path, ec)) {
        log("FileUtils: cannot remove %s: %s", path.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

// An existing file at the new path is replaced. Moving between file systems fails, as rename does
// not copy.
bool FileUtils::renameFile(const std::string& oldPath, const std::string& newPath) const {
    std::error_code ec;
    fs::rename(oldPath, newPath, ec);
    if (ec) {
        log("FileUtils: cannot rename %s to %s: %s", oldPath.c_str(), newPath.c_str(),
            ec.message().c_str());
        return false;
    }
    return true;
}

long FileUtils::getFileSize(const std::string& filepath) const {
    std::string full = fullPathForFilename(filepath);
    if (!regularFile(full)) return -1;
    std::string name;
    if (auto source = sourceFor(full, name)) return source->fileSize(name);
    std::error_code ec;
    auto size = fs::file_size(full, ec);
    return ec ? -1 : static_cast<long>(size);
}

// A null source unmounts the root, and a second source at the same root replaces the first.
void FileUtils::mountAssetSource(const std::string& root, std::shared_ptr<AssetSource> source) {
    std::lock_guard<std::mutex> lock(gMountMutex);
    if (source)
        gMounts[withSlash(root)] = std::move(source);
    else
        gMounts.erase(withSlash(root));
}

// With a mount at "/pkg/", the path "/pkg/img/a.png" gives the name "img/a.png". Of two nested
// mounts the outer one sorts first in the map and answers. `name` is left as it was when no mount
// matches.
std::shared_ptr<AssetSource> FileUtils::sourceFor(const std::string& path, std::string& name) {
    std::lock_guard<std::mutex> lock(gMountMutex);
    for (const auto& [root, source] : gMounts) {
        // The root itself (without its slash) is the source's top directory.
        if (path.compare(0, root.size(), root) == 0) {
            name = path.substr(root.size());
            return source;
        }
        // Matches "/pkg" against "/pkg/": one character shorter and otherwise equal.
        if (path.size() + 1 == root.size() && root.compare(0, path.size(), path) == 0) {
            name.clear();
            return source;
        }
    }
    return nullptr;
}

void FileUtils::reset() {
    {
        std::lock_guard<std::mutex> lock(gMountMutex);
        // A source whose last reference goes here is destroyed under the mutex, so its destructor
        // must not call back into sourceFor.
        gMounts.clear();
    }
    _writablePath.clear();
    _defaultRoot.clear();
    _searchPaths.clear();
}

}  // namespace pn
