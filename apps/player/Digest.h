// A run's digest on disk: one JSON event a line, lines starting with '#' are comments. A play
// script keeps one per seed; the player compares a run with it (--digest) or writes it
// (--write-digest).
#pragma once

#include <string>
#include <vector>

namespace player {

// The events of a digest file; false when it cannot be read.
bool readDigest(const std::string& path, std::vector<std::string>& events);
// Writes `header` as a comment, then the events; false when the file cannot be written.
bool writeDigest(const std::string& path, const std::string& header,
                 const std::vector<std::string>& events);
// Empty when the two agree, else lines that name the first event that differs and show both.
std::string firstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& got);

}  // namespace player
