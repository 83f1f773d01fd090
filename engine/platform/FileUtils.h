// File access for the engine and the scenes: the writable directory, the resource search roots
// and whole-file reading and writing.
//
// Resolution of a name: an absolute path is used as it is. A relative name is tried against each
// search root in order and then against the default resource root; the first existing file (or
// directory) wins. A relative search path is itself taken relative to the default resource root.
// When nothing exists the name comes back unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace pn {

class AssetSource;

class FileUtils {
  public:
    static FileUtils* getInstance();

    // The per-user writable directory, always ending in '/'. The default is
    // $XDG_DATA_HOME/playnest/ or ~/.local/share/playnest/ (created on first use).
    std::string getWritablePath() const;
    // Chooses another writable directory (a slash is appended when missing); empty: the default.
    void setWritablePath(const std::string& path);
    static std::string defaultWritablePath();

    void setSearchPaths(const std::vector<std::string>& paths);
    // Appends a search root, or puts it first when `front`. A root already present is not added
    // again.
    void addSearchPath(const std::string& path, bool front = false);
    // The roots as given, each ending in '/'.
    std::vector<std::string> getSearchPaths() const;
    // The packaged asset base (where "minigame_assets/" lives); default: the working directory.
    void setDefaultResourceRoot(const std::string& path);
    std::string getDefaultResourceRoot() const;

    std::string fullPathForFilename(const std::string& filename) const;
    // The full path of an existing regular file of that name, or "" (pictures, sounds, fonts,
    // sheets and skeletons are all opened through this).
    std::string fullPathOfFile(const std::string& filename) const;

    // Reads a whole file at a full path in one allocation (its size from the open file);
    // false when it cannot be opened or read. Any thread may call them.
    static bool readWholeFile(const std::string& fullPath, std::string& out);
    static bool readWholeFile(const std::string& fullPath, std::vector<unsigned char>& out);
    // The first `most` bytes of a file, or all of it when shorter (`whole` says which).
    static bool readFileStart(const std::string& fullPath, size_t most, std::string& out,
                              bool& whole);

    // Both resolve relative names through the search roots.
    bool isFileExist(const std::string& path) const;
    bool isDirectoryExist(const std::string& path) const;
    static bool isAbsolutePath(const std::string& path);

    // Whole-file reads through the search roots. A missing or unreadable file gives an empty
    // result, a log line and an entry in the asset audit.
    std::string getStringFromFile(const std::string& filename) const;
    std::vector<unsigned char> getDataFromFile(const std::string& filename) const;
    // The same read for readers that must tell an empty file from a missing one: false when
    // the file cannot be found or read, reported to the asset audit under `kind` ("skeleton"
    // for the skeleton readers).
    bool readFile(const std::string& filename, std::string& out, const char* kind = "file") const;

    // Writes go to the path as given (no search). Parent directories are created. Returns
    // false (and logs) on failure.
    bool writeStringToFile(const std::string& data, const std::string& fullPath) const;
    bool writeDataToFile(const std::vector<unsigned char>& data, const std::string& fullPath) const;

    // Recursive; true when the directory exists afterwards.
    bool createDirectory(const std::string& path) const;
    // Recursive; symbolic links inside are removed, not followed. Refuses "" and "/".
    // True when nothing is left at the path afterwards.
    bool removeDirectory(const std::string& path) const;
    bool removeFile(const std::string& path) const;
    bool renameFile(const std::string& oldPath, const std::string& newPath) const;
    // Size in bytes of the resolved file, or -1 when it does not exist.
    long getFileSize(const std::string& filepath) const;

    // Answers every path under `root` (absolute; a slash is appended) from `source`: bundled
    // assets read in place from an archive. Mounting the root of another source replaces it;
    // null unmounts. Typically the default resource root is then set to `root`.
    static void mountAssetSource(const std::string& root, std::shared_ptr<AssetSource> source);
    // The mounted source that answers `path` and the name inside it, or null.
    static std::shared_ptr<AssetSource> sourceFor(const std::string& path, std::string& name);

    // Back to a fresh process: default writable path and resource root, no search paths, no
    // mounted sources.
    void reset();

  private:
    FileUtils() = default;
    std::vector<std::string> roots() const;

    std::string _writablePath;  // empty: default
    std::string _defaultRoot;   // empty: working directory
    std::vector<std::string> _searchPaths;
};

}  // namespace pn
