// The trace: one JSON line per event, stamped with the virtual time.
#pragma once

#include <cstdio>
#include <string>

#include "Json.h"

namespace player {

class Trace {
  public:
    // Opens `path` ("-" for standard output); an empty path traces nothing.
    explicit Trace(const std::string& path);
    ~Trace();
    bool ok() const { return _ok; }
    // Subscribes to the director, the players, the host bridge, the settings and the log.
    void attach();
    void detach();
    // Writes one line: the time, the event name and the fields.
    void write(const char* event, const JsonObject& fields);

  private:
    FILE* _file = nullptr;
    bool _ok = true;
    bool _own = false;
    int _sceneObserver = 0, _audio = 0, _host = 0, _settings = 0, _log = 0;
    bool _writingLog = false;
};

}  // namespace player
