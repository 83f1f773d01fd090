// Child processes for the tools and the end-to-end tests: start one with its output in files,
// wait for it with a time limit, stop it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace pn::process {

struct Output {
    std::string out;      // standard output's file; empty: discarded
    std::string err;      // standard error's file; empty: the same as standard output
    bool append = false;  // add to the files instead of truncating them
};

// Starts args[0] (a path, or with `searchPath` a name looked up in PATH) with standard input from
// /dev/null. Returns the process id, or -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const Output& output = {},
            bool searchPath = false);

// Waits for the process to end; after `seconds` (negative: never) it is killed. Returns its exit
// code, 128 + the signal when a signal ended it, or kTimedOut.
constexpr int kTimedOut = -1;
int wait(pid_t pid, double seconds = -1);

// True once the process has ended (it is reaped then).
bool exited(pid_t pid);

// Asks the process to end (SIGTERM) and waits for it, killing it after 3 s; nothing for
// pid <= 0.
void stop(pid_t pid);

}  // namespace pn::process
