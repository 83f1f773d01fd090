/*
 * Formats log lines and hands them to standard error and the registered sinks, and keeps a list of
 * missing assets without duplicates. The log and the audit have separate state and locks; a first
 * report of an asset goes through log() and then to the listener.
 */
#include "base/Log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>

namespace pn {

namespace {
struct LogState {
    // Held while sinks run, so that removing a sink waits for a call in progress on another
    // thread; recursive because a sink may log or remove a sink itself.
    std::recursive_mutex calling;
    // Guards the fields below and is held only briefly, never while a sink runs. Where both locks
    // are needed, `calling` is taken first; the reverse order could deadlock.
    std::mutex mutex;
    std::map<int, LogSink> sinks;
    int nextId = 1;
    bool toStderr = true;
};
LogState& state() {
    static LogState s;
    return s;
}
struct AuditState {
    std::mutex mutex;
    std::vector<MissingAsset> list;
    std::set<std::pair<std::string, std::string>> seen;
    AssetAudit::Listener listener;
};
AuditState& audit() {
    static AuditState s;
    return s;
}
}  // namespace

void log(const char* format, ...) {
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    std::string line;
    // vsnprintf returns the full length without the terminator. A length of 2047 fits; 2048 needs
    // a second pass into 2049 bytes, trimmed back to 2048. The arguments are restarted because the
    // first pass consumed them. A negative result gives an empty line.
    if (n >= static_cast<int>(sizeof buf)) {
        line.resize(static_cast<size_t>(n) + 1);
        va_start(ap, format);
        vsnprintf(line.data(), line.size(), format, ap);
        va_end(ap);
        line.resize(static_cast<size_t>(n));
    } else {
        line = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    }
    auto& s = state();
    std::lock_guard<std::recursive_mutex> calling(s.calling);
    std::map<int, LogSink> sinks;
    bool toStderr;
    {
        // Works on a copy so that a sink may add or remove sinks without deadlock or a broken
        // iteration. A sink added meanwhile does not get this line.
        std::lock_guard<std::mutex> lock(s.mutex);
        sinks = s.sinks;
        toStderr = s.toStderr;
    }
    if (toStderr) fprintf(stderr, "%s\n", line.c_str());
    for (auto& [id, sink] : sinks) {
        bool stillThere;
        {
            // A sink called earlier in this line may have removed this one.
            std::lock_guard<std::mutex> lock(s.mutex);
            stillThere = s.sinks.count(id) != 0;
        }
        if (stillThere) sink(line);
    }
}

int addLogSink(LogSink sink) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    int id = s.nextId++;
    s.sinks[id] = std::move(sink);
    return id;
}

void removeLogSink(int id) {
    auto& s = state();
    std::lock_guard<std::recursive_mutex> calling(s.calling);
    std::lock_guard<std::mutex> lock(s.mutex);
    s.sinks.erase(id);
}

void setLogToStderr(bool on) {
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.toStderr = on;
}

void AssetAudit::reportMissing(const std::string& kind, const std::string& name) {
    auto& a = audit();
    Listener listener;
    bool first;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        // insert() reports whether the pair is new, so repeats stay silent until clear() empties
        // the set.
        first = a.seen.insert({kind, name}).second;
        if (first) a.list.push_back({kind, name});
        listener = a.listener;
    }
    // Runs after the lock is released, because a sink or the listener may call back into the audit
    // and its mutex is not recursive.
    if (first) {
        log("missing %s: %s", kind.c_str(), name.c_str());
        if (listener) listener({kind, name});
    }
}

std::vector<MissingAsset> AssetAudit::missing() {
    auto& a = audit();
    std::lock_guard<std::mutex> lock(a.mutex);
    return a.list;
}

void AssetAudit::clear() {
    auto& a = audit();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.list.clear();
    a.seen.clear();
}

void AssetAudit::setListener(Listener l) {
    auto& a = audit();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.listener = std::move(l);
}

}  // namespace pn
