// Runs programs for end-to-end tests: the player with a time limit, servers in the background.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "testing/TestFiles.h"

namespace e2e {

using pn::test::readFile;

// Standard output goes to `out`, standard error to `err` (to `out` too when empty).
inline pid_t spawn(const std::vector<std::string>& args, const std::string& out,
                   const std::string& err = "") {
    return pn::process::spawn(args, {out, err});
}

// Runs to the end (killed after `seconds`); returns the exit code, -1 when killed or ended by a
// signal, -2 when it could not start.
inline int run(const std::vector<std::string>& args, const std::string& out, double seconds,
               const std::string& err = "") {
    pid_t pid = spawn(args, out, err);
    if (pid < 0) return -2;
    int code = pn::process::wait(pid, seconds);
    return code >= 128 ? -1 : code;
}

using pn::process::stop;

// The matches of `pattern`'s first group in `text`, in order (lines of a trace or an output).
inline std::vector<std::string> matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> out;
    std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        out.push_back((*it)[1]);
    return out;
}

}  // namespace e2e
