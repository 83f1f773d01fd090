// The engine's printf-style log, with sinks for tests and traces, and the asset audit: every
// file, frame, animation or slot that was asked for and missing.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pn {

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

using LogSink = std::function<void(const std::string& line)>;
// Adds a sink that sees every log line, from whichever thread logs it; returns an id for
// removeLogSink.
int addLogSink(LogSink sink);
// Once this returns, the sink is not running on any thread and is never called again, so what it
// refers to may be destroyed (a worker may still be logging). A sink may remove itself.
void removeLogSink(int id);
// Whether log lines are also written to standard error (default: yes).
void setLogToStderr(bool on);

struct MissingAsset {
    std::string kind;  // "file", "frame", "animation", "slot", "font", "skeleton", "sound"
    std::string name;
};

class AssetAudit {
  public:
    // Records a missing asset; the first report of each (kind, name) is also logged.
    static void reportMissing(const std::string& kind, const std::string& name);
    static std::vector<MissingAsset> missing();
    static void clear();
    using Listener = std::function<void(const MissingAsset&)>;
    static void setListener(Listener l);
};

}  // namespace pn
