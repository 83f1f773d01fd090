// The persistent key-value settings store. Values live in memory; flush() writes the whole store
// to a temporary file beside it and renames that over the store, so an interrupted write leaves
// the previous store intact. A store that cannot be read or parsed is set aside (renamed with a
// ".corrupt" suffix, logged) and the store starts empty, so every read yields its default.
//
// The store file is "UserDefault.xml" in the writable directory unless setStorePath() chose
// another. The file is read on first use and again whenever the resolved path changes (a test or
// the player choosing a new writable directory), so a sandbox can be chosen before pre-filling.
// Main thread only, like the scenes that use it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace pn {

class UserDefault {
  public:
    static UserDefault* getInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false);
    void setBoolForKey(const std::string& key, bool value);
    int getIntegerForKey(const std::string& key, int defaultValue = 0);
    void setIntegerForKey(const std::string& key, int value);
    float getFloatForKey(const std::string& key, float defaultValue = 0.0f);
    void setFloatForKey(const std::string& key, float value);
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = "");
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    bool hasKey(const std::string& key);

    // Writes the store to disk (temp file + rename). Returns false, logs and keeps the in-memory
    // values when the file cannot be written; the previous store is then untouched.
    bool flush();

    // Full path of the store file. Empty argument: back to "<writable path>UserDefault.xml".
    void setStorePath(const std::string& path);
    std::string getStorePath() const;

    // Forgets the in-memory values (including unflushed writes) and reads the store again, as a
    // restart of the process would.
    void reload();
    // Back to a fresh process: no values, default store path, no observers, counters zero.
    // The file on disk is left alone.
    void reset();

    // Number of flushes that reached the disk since the last reset (failed ones not counted).
    unsigned long getFlushCount() const;
    // True when there are writes or deletions not yet flushed.
    bool isDirty() const;

    struct Event {
        enum class Kind { Write, Delete, Flush };
        Kind kind;
        std::string key;    // empty for Flush
        std::string type;   // "bool", "int", "float", "string"; empty for Delete and Flush
        std::string value;  // the stored text ("true"/"false" for bools); empty for Delete/Flush
        bool ok = true;     // Flush: whether the store reached the disk
    };
    using Observer = std::function<void(const Event&)>;
    // Observers see every write, deletion and flush (the player's trace, tests).
    int addObserver(Observer observer);
    void removeObserver(int id);

    // The raw entries, key -> (type, text), e.g. for dumping the store in a trace.
    struct Entry {
        std::string type;
        std::string text;
    };
    std::map<std::string, Entry> entries();

  private:
    UserDefault() = default;
    std::string resolvedPath() const;
    void ensureLoaded();
    void loadFrom(const std::string& path);
    const Entry* find(const std::string& key);
    void put(const std::string& key, const std::string& type, const std::string& text);
    void notify(const Event& e);

    mutable std::recursive_mutex _mutex;
    std::map<std::string, Entry> _values;
    std::string _storePath;   // explicit path, or empty
    std::string _loadedPath;  // path the values were read from
    bool _loaded = false;
    bool _dirty = false;
    unsigned long _flushCount = 0;
    std::map<int, Observer> _observers;
    int _nextObserverId = 1;
};

}  // namespace pn
