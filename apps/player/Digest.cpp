/*
 * Reads and writes event lists as text lines and compares two of them by exact string equality,
 * stopping at the first mismatch.
 */
#include "Digest.h"

#include <fstream>

namespace player {

bool readDigest(const std::string& path, std::vector<std::string>& events) {
    std::ifstream in(path);
    if (!in) return false;
    // Cleared only after the file has opened, so a failed open leaves the caller's list untouched.
    events.clear();
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') events.push_back(line);
    return !in.bad();
}

bool writeDigest(const std::string& path, const std::string& header,
                 const std::vector<std::string>& events) {
    std::ofstream out(path, std::ios::trunc);
    out << "# " << header << "\n";
    for (const auto& e : events)
        out << e << "\n";
    // Pushes buffered bytes out now, so that a failed write shows in the result below.
    out.flush();
    return static_cast<bool>(out);
}

std::string firstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& got) {
    size_t i = 0;
    while (i < expected.size() && i < got.size() && expected[i] == got[i])
        ++i;
    // Counted from 1, without comments and blank lines: expected a, b against got a, b, c reports
    // event 3.
    std::string n = std::to_string(i + 1);
    if (i < expected.size() && i < got.size())
        return "event " + n + " differs\n  digest: " + expected[i] + "\n  run:    " + got[i];
    if (i < expected.size())
        return "the run ended before event " + n + "\n  digest: " + expected[i];
    if (i < got.size()) return "event " + n + " is not in the digest\n  run:    " + got[i];
    return "";
}

}  // namespace player
