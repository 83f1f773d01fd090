// The trace: one JSON line per event, stamped with the virtual time. Beside it the run's digest:
// the events that say what a child saw and heard and when (scenes, sound starts and stops,
// settings writes, host calls, script steps), which a play script keeps as its behaviour golden.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Json.h"

namespace player {

class Trace {
  public:
    // Opens `path` ("-" for standard output); an empty path traces nothing.
    explicit Trace(const std::string& path);
    ~Trace();
    bool ok() const { return _ok; }
    // Subscribes to the director, the players, the host bridge, the settings and the log. With
    // a renderer's name the trace's first line is {"t":0,"ev":"run","renderer":NAME}; it is not
    // part of the digest, which stays the same for every renderer.
    void attach(const std::string& renderer = "");
    void detach();
    // Writes one line: the time, the event name and the fields. `digest`, when given, is what
    // the digest keeps of the event (the same time and name, these fields).
    void write(const char* event, const JsonObject& fields, const JsonObject* digest = nullptr);
    // Collects the digest from now on (with or without a trace file).
    void keepDigest() { _keepDigest = true; }
    // The digest's lines so far, one JSON object each.
    std::vector<std::string> digest() const;

  private:
    FILE* _file = nullptr;
    bool _ok = true;
    bool _own = false;
    int _sceneObserver = 0, _audio = 0, _host = 0, _settings = 0, _log = 0;
    bool _writingLog = false;
    bool _keepDigest = false;
    mutable std::mutex _digestMutex;  // log lines may come from workers; digest events do not
    std::vector<std::string> _digest;
};

}  // namespace player
