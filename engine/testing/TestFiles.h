// File and socket chores of the tests: a private directory per test, reading a whole file, and
// a loopback port for a test's own server.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace pn::test {

// A fresh directory of its own (mkdtemp under the system's temporary folder, so two runs at once
// never share it), removed with everything in it when this goes away.
class TempDir {
  public:
    explicit TempDir(const std::string& tag = "playnest") {
        std::string tmpl = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
        // A test without its directory would write elsewhere: fail it instead.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a directory " + tmpl);
        _path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The directory, without a trailing slash.
    const std::string& path() const { return _path; }
    // Where `name` (which may hold subfolders) lies inside.
    std::string file(const std::string& name) const { return _path + "/" + name; }
    // Writes `text` at file(name), making its folders; returns that path.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }

  private:
    std::string _path;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Opens the other end of a FIFO when the code under test is still stuck on it after `seconds`,
// so that a hang becomes a failure (`stuck()`) instead of a test that never ends.
class FifoWatchdog {
  public:
    FifoWatchdog(const std::string& fifo, double seconds)
        : _thread([this, fifo, seconds] {
              const auto until = std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(static_cast<int>(seconds * 1000));
              while (!_done && std::chrono::steady_clock::now() < until)
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              if (_done) return;
              _stuck = true;
              // Both ends, without blocking: whichever the stuck side waits for.
              const int r = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
              const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              std::this_thread::sleep_for(std::chrono::milliseconds(200));
              if (w >= 0) ::close(w);
              if (r >= 0) ::close(r);
          }) {}
    ~FifoWatchdog() {
        _done = true;
        _thread.join();
    }
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    bool stuck() const { return _stuck; }

  private:
    std::atomic<bool> _done{false}, _stuck{false};
    std::thread _thread;
};

// A loopback port nothing listens on (bound, then released); -1 when none could be bound.
inline int freePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = -1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Whether something accepts connections on 127.0.0.1:port.
inline bool portOpen(int port) {
    if (port <= 0 || port > 65535) return false;
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

}  // namespace pn::test
