/*
 * Starts child processes with posix_spawn and later collects them with waitpid. spawn returns a
 * process id, which the caller passes to wait, exited or stop; no table of children is kept here.
 * Once one of these has collected a child, its id must not be used again, because the system may
 * give it to another process.
 */
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

extern char** environ;

namespace pn::process {

namespace {
// A child that returned 3 gives 3; one ended by SIGTERM (15) gives 128 + 15 = 143.
int exitCode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
}  // namespace

pid_t spawn(const std::vector<std::string>& args, const Output& output, bool searchPath) {
    if (args.empty()) return -1;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The array must end in a null pointer. The pointers before it borrow from args, which
    // outlives the spawn call.
    argv.push_back(nullptr);
    const int flags = O_WRONLY | O_CREAT | (output.append ? O_APPEND : O_TRUNC);
    const char* out = output.out.empty() ? "/dev/null" : output.out.c_str();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out, flags, 0644);
    // Actions run in order, so descriptor 1 is already open here. Duplicating it gives both
    // streams one file offset, so neither overwrites the other.
    if (output.err.empty())
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, output.err.c_str(), flags, 0644);
    pid_t pid = -1;
    const int rc = searchPath ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                              : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

int wait(pid_t pid, double seconds) {
    // Covers the -1 of a failed spawn, which waitpid would take to mean any child.
    if (pid <= 0) return 127;
    int status = 0;
    if (seconds < 0) {
        while (waitpid(pid, &status, 0) < 0)
            if (errno != EINTR) return 127;
        return exitCode(status);
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) return exitCode(status);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Collects the killed child, which would otherwise stay a zombie.
            waitpid(pid, nullptr, 0);
            return kTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool exited(pid_t pid) {
    int status = 0;
    // The status is dropped, so a caller that needs the exit code must use wait.
    return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid) {
    // For kill, 0 or a negative id would address a whole process group or more.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    wait(pid, 3);  // kills it when it has not ended by then
}

}  // namespace pn::process
