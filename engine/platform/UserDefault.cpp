/*
 * Keeps typed settings as text in a map and persists that map as one XML file. Getters and setters
 * pass through ensureLoaded(), which resolves the store's path and reads the file when nothing is
 * loaded yet or the path has changed. Setters and deletions only change the map and mark it dirty;
 * flush() serialises the whole map to a temporary file and renames it over the store. A recursive
 * mutex guards the shared state, so public methods lock it and the private helpers they call rely
 * on that lock. Observers are told after the locked block of a change or flush has ended.
 */
#include "platform/UserDefault.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

#include <pugixml.hpp>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace fs = std::filesystem;

namespace pn {

namespace {

constexpr const char* kStoreName = "UserDefault.xml";
constexpr const char* kRootName = "userDefaultRoot";

// The temporary file sits in the store's own directory, so the final rename stays within one
// filesystem and can replace the store in a single step.
std::string tempPathFor(const std::string& path) {
    return path + ".tmp";
}

// Clears whatever stands at the temporary file's place: a file left by a cut-short flush, or a
// folder or link that something else put there (a folder would make every flush fail).
void clearTempPath(const std::string& tmp) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link is found too and a link's target
    // is left alone.
    fs::file_status st = fs::symlink_status(tmp, ec);
    if (ec || !fs::exists(st)) return;
    if (fs::is_directory(st)) {
        log("UserDefault: removing the folder %s that stands where the store's temporary file goes",
            tmp.c_str());
        fs::remove_all(tmp, ec);
    } else {
        if (!fs::is_regular_file(st)) log("UserDefault: removing %s", tmp.c_str());
        fs::remove(tmp, ec);
    }
    if (ec) log("UserDefault: cannot remove %s: %s", tmp.c_str(), ec.message().c_str());
}

// Creates the temporary file afresh (never through a link); when its usual name cannot be
// cleared, a unique name beside it. Sets `used` to the name opened.
std::FILE* openTemp(const std::string& tmp, std::string& used) {
    clearTempPath(tmp);
    used = tmp;
    // O_EXCL makes the open fail with EEXIST if anything still stands at the name, which is the
    // cue for the unique name below.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        std::string unique = tmp + ".XXXXXX";
        // mkstemp overwrites the six X characters in place, so `unique` holds the real file name
        // afterwards.
        fd = ::mkstemp(unique.data());
        if (fd >= 0) used = unique;
    }
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    // Once fdopen succeeds the stream owns the descriptor; when it fails the descriptor has to be
    // closed here.
    if (!f) ::close(fd);
    return f;
}

// A free name beside the store for setting a bad one aside.
std::string asidePathFor(const std::string& path) {
    // The names tried are "<store>.corrupt", then "<store>.corrupt.1" up to ".999"; with all of
    // them taken the first is returned again.
    std::string base = path + ".corrupt";
    std::error_code ec;
    if (!fs::exists(base, ec)) return base;
    for (int i = 1; i < 1000; ++i) {
        std::string p = base + "." + std::to_string(i);
        if (!fs::exists(p, ec)) return p;
    }
    return base;
}

// Nine significant digits are enough to get the same float back: 0.1f becomes "0.100000001", which
// strtof reads as 0.1f again.
std::string floatText(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

// Passes pugixml's output chunks to an open stdio file, which stays the caller's to close. `ok`
// never returns to true after a short write, so one check after saving covers all chunks.
struct XmlWriter : pugi::xml_writer {
    std::FILE* file;
    bool ok = true;
    explicit XmlWriter(std::FILE* f) : file(f) {}
    void write(const void* data, size_t size) override {
        if (std::fwrite(data, 1, size, file) != size) ok = false;
    }
};

}  // namespace

UserDefault* UserDefault::getInstance() {
    // Created on first call. Nothing is flushed when it is destroyed, so changes must be flushed
    // explicitly to outlive the process.
    static UserDefault instance;
    return &instance;
}

// Worked out afresh on each call, which is how a changed writable directory is noticed.
std::string UserDefault::resolvedPath() const {
    if (!_storePath.empty()) return _storePath;
    return FileUtils::getInstance()->getWritablePath() + kStoreName;
}

std::string UserDefault::getStorePath() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return resolvedPath();
}

void UserDefault::setStorePath(const std::string& path) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Only records the path; the values are swapped by the next access, and changes not flushed
    // before then are dropped.
    _storePath = path;
}

// Expects the mutex to be held. Comparing paths on every access keeps values read from one store
// from being written to another.
void UserDefault::ensureLoaded() {
    std::string path = resolvedPath();
    if (_loaded && path == _loadedPath) return;
    if (_loaded && _dirty)
        log("UserDefault: store moved to %s; unflushed changes for %s dropped", path.c_str(),
            _loadedPath.c_str());
    loadFrom(path);
}

void UserDefault::loadFrom(const std::string& path) {
    _values.clear();
    // Set before the file is touched, so a missing or bad store counts as loaded and empty instead
    // of being read again on every access.
    _loaded = true;
    _loadedPath = path;
    _dirty = false;

    std::error_code ec;
    // A temporary file left over means a flush was cut short; the store beside it is the last
    // complete one.
    std::string tmp = tempPathFor(path);
    if (fs::exists(fs::symlink_status(tmp, ec))) {
        log("UserDefault: discarding unfinished write %s", tmp.c_str());
        clearTempPath(tmp);
    }
    const fs::file_status st = fs::status(path, ec);
    // No store yet is the normal first run: the map stays empty and nothing is logged.
    if (!fs::exists(st)) return;
    // Only a regular file is read: a folder or a FIFO at the store's name is set aside.
    std::string bytes;
    const bool regular = fs::is_regular_file(st);
    const bool read = regular && FileUtils::readWholeFile(path, bytes);
    pugi::xml_document doc;
    // Keep values exactly: whitespace-only text and carriage returns survive a round trip.
    pugi::xml_parse_result result;
    if (read)
        result = doc.load_buffer(bytes.data(), bytes.size(),
                                 (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_eol);
    pugi::xml_node root = doc.child(kRootName);
    if (!read || !result || !root) {
        std::string aside = asidePathFor(path);
        fs::rename(path, aside, ec);
        log("UserDefault: store %s unreadable (%s); set aside as %s, starting with defaults",
            path.c_str(),
            !regular ? "not a regular file"
            : !read  ? "read failed"
            : result ? "unexpected content"
                     : result.description(),
            ec ? "(rename failed)" : aside.c_str());
        return;
    }
    for (pugi::xml_node e = root.child("entry"); e; e = e.next_sibling("entry")) {
        pugi::xml_attribute key = e.attribute("key");
        if (!key) continue;
        std::string type = e.attribute("type").as_string("string");
        // An entry without a type counts as "string", and when a key occurs twice the later entry
        // wins.
        _values[key.as_string()] = Entry{type, e.text().as_string()};
    }
}

void UserDefault::reload() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    loadFrom(resolvedPath());
}

// _nextObserverId is left running, so an id handed out before the reset cannot remove an observer
// added after it.
void UserDefault::reset() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _values.clear();
    _storePath.clear();
    _loadedPath.clear();
    _loaded = false;
    _dirty = false;
    _flushCount = 0;
    _observers.clear();
}

// Expects the mutex to be held. The pointer leads into _values, so it must not be used after the
// lock is released or the entry is erased or the map reloaded.
const UserDefault::Entry* UserDefault::find(const std::string& key) {
    ensureLoaded();
    auto it = _values.find(key);
    return it == _values.end() ? nullptr : &it->second;
}

bool UserDefault::hasKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return find(key) != nullptr;
}

// Goes by the text, not the stored type: "2" written as an int reads as true and "0" as false,
// while "1.5" or "yes" gives the default.
bool UserDefault::getBoolForKey(const std::string& key, bool defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const Entry* e = find(key);
    if (!e) return defaultValue;
    if (e->text == "true") return true;
    if (e->text == "false") return false;
    char* end = nullptr;
    long n = std::strtol(e->text.c_str(), &end, 10);
    if (!e->text.empty() && end && *end == '\0') return n != 0;
    log("UserDefault: \"%s\" is not a bool (\"%s\"); using the default", key.c_str(),
        e->text.c_str());
    return defaultValue;
}

int UserDefault::getIntegerForKey(const std::string& key, int defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const Entry* e = find(key);
    if (!e) return defaultValue;
    if (e->text == "true") return 1;
    if (e->text == "false") return 0;
    // strtol sets errno only on failure, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(e->text.c_str(), &end, 10);
    // Where long has 64 bits, "3000000000" parses without ERANGE, so the int range needs its own
    // test. Trailing characters, as in "12px", also give the default.
    if (e->text.empty() || *end != '\0' || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) {
        log("UserDefault: \"%s\" is not an integer (\"%s\"); using the default", key.c_str(),
            e->text.c_str());
        return defaultValue;
    }
    return static_cast<int>(n);
}

float UserDefault::getFloatForKey(const std::string& key, float defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const Entry* e = find(key);
    if (!e) return defaultValue;
    char* end = nullptr;
    float f = std::strtof(e->text.c_str(), &end);
    if (e->text.empty() || *end != '\0') {
        log("UserDefault: \"%s\" is not a number (\"%s\"); using the default", key.c_str(),
            e->text.c_str());
        return defaultValue;
    }
    return f;
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    const Entry* e = find(key);
    return e ? e->text : defaultValue;
}

// Marks the store dirty even when the value is unchanged. The inner block releases the lock before
// observers run, so they don't hold up other threads.
void UserDefault::put(const std::string& key, const std::string& type, const std::string& text) {
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        ensureLoaded();
        _values[key] = Entry{type, text};
        _dirty = true;
    }
    notify(Event{Event::Kind::Write, key, type, text, true});
}

void UserDefault::setBoolForKey(const std::string& key, bool value) {
    put(key, "bool", value ? "true" : "false");
}

void UserDefault::setIntegerForKey(const std::string& key, int value) {
    put(key, "int", std::to_string(value));
}

void UserDefault::setFloatForKey(const std::string& key, float value) {
    put(key, "float", floatText(value));
}

void UserDefault::setStringForKey(const std::string& key, const std::string& value) {
    put(key, "string", value);
}

void UserDefault::deleteValueForKey(const std::string& key) {
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        ensureLoaded();
        // Deleting an absent key neither dirties the store nor produces an event.
        if (_values.erase(key) == 0) return;
        _dirty = true;
    }
    notify(Event{Event::Kind::Delete, key, "", "", true});
}

// Writes even when nothing is dirty. On failure _dirty keeps its value, so a later flush can try
// again.
bool UserDefault::flush() {
    bool ok = false;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        ensureLoaded();
        const std::string path = _loadedPath;
        std::string tmp;

        pugi::xml_document doc;
        auto decl = doc.append_child(pugi::node_declaration);
        decl.append_attribute("version") = "1.0";
        decl.append_attribute("encoding") = "utf-8";
        pugi::xml_node root = doc.append_child(kRootName);
        // The map is sorted by key, so equal contents give the same file.
        for (const auto& [key, entry] : _values) {
            pugi::xml_node e = root.append_child("entry");
            e.append_attribute("key") = key.c_str();
            e.append_attribute("type") = entry.type.c_str();
            e.text().set(entry.text.c_str());
        }

        std::error_code ec;
        fs::path parent = fs::path(path).parent_path();
        // An error here is not checked, because opening the temporary file then fails and is
        // reported below.
        if (!parent.empty()) fs::create_directories(parent, ec);
        std::FILE* f = openTemp(tempPathFor(path), tmp);
        if (!f) {
            log("UserDefault: cannot write %s: %s", tmp.c_str(), std::strerror(errno));
        } else {
            XmlWriter writer(f);
            doc.save(writer, "  ", pugi::format_default, pugi::encoding_utf8);
            // fflush hands stdio's buffer to the system and fsync pushes it to disk. Both must
            // come before the rename, or a crash could leave the store's name on incomplete data.
            bool written = writer.ok && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
            // fclose stands first so that the file is closed even when writing has already failed;
            // its own error counts as a failed write too.
            written = (std::fclose(f) == 0) && written;
            if (!written) {
                log("UserDefault: writing %s failed", tmp.c_str());
            } else {
                fs::rename(tmp, path, ec);
                if (ec)
                    log("UserDefault: cannot replace %s: %s", path.c_str(), ec.message().c_str());
                else
                    ok = true;
            }
            if (!ok) fs::remove(tmp, ec);
        }
        if (ok) {
            _dirty = false;
            ++_flushCount;
        }
    }
    // Reached on every outcome, so observers also see failed flushes, with `ok` false.
    notify(Event{Event::Kind::Flush, "", "", "", ok});
    return ok;
}

unsigned long UserDefault::getFlushCount() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _flushCount;
}

bool UserDefault::isDirty() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _dirty;
}

int UserDefault::addObserver(Observer observer) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    int id = _nextObserverId++;
    _observers[id] = std::move(observer);
    return id;
}

void UserDefault::removeObserver(int id) {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _observers.erase(id);
}

void UserDefault::notify(const Event& e) {
    std::map<int, Observer> copy;
    {
        std::lock_guard<std::recursive_mutex> lock(_mutex);
        // Calling from a copy lets an observer add or remove observers without upsetting the loop.
        // One removed during the round is still called in that round.
        copy = _observers;
    }
    for (auto& [id, obs] : copy)
        if (obs) obs(e);
}

// Returns a copy, so the caller can walk it without the lock while the store changes.
std::map<std::string, UserDefault::Entry> UserDefault::entries() {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    ensureLoaded();
    return _values;
}

}  // namespace pn
