// Exact lengths of sound files, read by decoding the whole stream (cached per file; a changed
// file is read again).
#pragma once

#include <optional>
#include <string>

namespace pn {

class AudioDecoder {
  public:
    // Seconds, or nothing when the file cannot be opened or holds no decodable audio.
    static std::optional<double> duration(const std::string& fullPath);
    static void forget(const std::string& fullPath);
    static void forgetAll();

  private:
    // A file of a mounted asset source (FileUtils::mountAssetSource), decoded from memory.
    static std::optional<double> mountedDuration(const std::string& fullPath);
};

}  // namespace pn
