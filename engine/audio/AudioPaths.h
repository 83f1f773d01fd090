// How the players find a sound file from the path a scene gives: through the engine's file
// search (absolute paths as they are, relative ones against the search roots).
#pragma once

#include <string>

namespace pn {

class AudioPaths {
  public:
    // The full path of an existing regular file, or "" when there is none.
    static std::string resolve(const std::string& path);
};

}  // namespace pn
