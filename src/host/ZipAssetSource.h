// Bundled assets read in place from a zip archive (an app's package holds its assets so) through
// the library's own zip reader: every entry checked against its size and CRC as a package's is.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/AssetSource.h"
#include "content/ZipArchive.h"

namespace pn::host {

class ZipAssetSource : public AssetSource {
  public:
    // Null (logged) when the file is not a zip the reader accepts.
    static std::shared_ptr<ZipAssetSource> open(const std::string& zipPath);

    bool isFile(const std::string& name) const override;
    bool isDirectory(const std::string& name) const override;
    long fileSize(const std::string& name) const override;
    bool read(const std::string& name, size_t most, std::string& out, bool& whole) const override;

  private:
    ZipAssetSource() = default;
    // The reader keeps buffers between reads: one read at a time.
    mutable std::mutex _mutex;
    mutable ZipArchive _zip;
    std::map<std::string, size_t> _files;  // name -> entry index
    std::set<std::string> _directories;    // every folder an entry lies in, without a slash
};

// Whether an asset path names an archive rather than a folder (it ends in ".zip").
bool isZipPath(const std::string& path);

// Mounts the archive at "<its absolute path>/" and makes that the default resource root, so that
// "minigame_assets/..." names resolve inside it. Returns the root, or "" with `why` set.
std::string mountZipAssets(const std::string& zipPath, std::string& why);

}  // namespace pn::host
