// Where bundled assets come from when they are not files of a folder: an app's package, a zip.
// A source is mounted at an absolute root; FileUtils answers every path under that root from the
// source (resolution, existence, sizes, whole and partial reads), so the readers above it name
// assets by path as they do for a folder. The engine only knows the interface; the content
// library provides the zip-backed source.
#pragma once

#include <memory>
#include <string>

namespace pn {

class AssetSource {
  public:
    virtual ~AssetSource() = default;
    // `name` is relative to the mount root, without a leading slash ("minigame_assets/a.png").
    virtual bool isFile(const std::string& name) const = 0;
    virtual bool isDirectory(const std::string& name) const = 0;
    // Size in bytes, or -1 when no such file.
    virtual long fileSize(const std::string& name) const = 0;
    // Up to `most` bytes of the file into `out`; `whole` says whether that is all of it. Any
    // thread may call it (pictures are read on the decode workers).
    virtual bool read(const std::string& name, size_t most, std::string& out,
                      bool& whole) const = 0;
};

}  // namespace pn
