// The trace: one JSON line per event, stamped with the virtual time.
#pragma once

#include <cstdio>
#include <string>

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
    // Writes `json` (an object body without braces) with the time and the event name.
    void write(const char* event, const std::string& fieldsJson);

  private:
    FILE* _file = nullptr;
    bool _ok = true;
    bool _own = false;
    int _sceneObserver = 0, _audio = 0, _host = 0, _settings = 0, _log = 0;
    bool _writingLog = false;
};

}  // namespace player
