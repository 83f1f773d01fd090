#include "audio/AudioDecoder.h"

#include <mpg123.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace pn {

namespace {

// Size and modification time identify the file's content. An empty `seconds` is cached too, so a
// broken file is not scanned again until it changes.
struct CacheEntry {
    long long size;
    long long mtimeNs;
    std::optional<double> seconds;
};

struct DecoderState {
    std::mutex mutex;
    std::map<std::string, CacheEntry> cache;
    bool initialised = false;
};

DecoderState& decoderState() {
    static DecoderState s;
    return s;
}

// Under the state's lock.
void initialise(DecoderState& s) {
    if (s.initialised) return;
    // A no-op on current library versions, required by older ones.
    mpg123_init();
    s.initialised = true;
}

// A mounted file (an archive's entry) read by the decoder from memory: seekable, so the scan
// below is the same as for a file.
struct Memory {
    std::string bytes;
    off_t at = 0;
};
ssize_t memoryRead(void* handle, void* out, size_t n) {
    auto* m = static_cast<Memory*>(handle);
    size_t left = m->bytes.size() - static_cast<size_t>(m->at);
    n = n < left ? n : left;
    std::memcpy(out, m->bytes.data() + m->at, n);
    m->at += static_cast<off_t>(n);
    return static_cast<ssize_t>(n);
}
off_t memorySeek(void* handle, off_t offset, int whence) {
    auto* m = static_cast<Memory*>(handle);
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : off_t(m->bytes.size());
    off_t to = base + offset;
    if (to < 0 || to > off_t(m->bytes.size())) return -1;
    m->at = to;
    return to;
}

// Scans every frame so that the length is exact (also for files without a length header);
// the encoder's gapless information trims its delay and padding. `memory`: the file's bytes
// when it is not a file of a folder.
std::optional<double> decodeLength(const std::string& path, Memory* memory) {
    int err = MPG123_OK;
    mpg123_handle* h = mpg123_new(nullptr, &err);
    if (!h) {
        log("audio: decoder unavailable (%s)", mpg123_plain_strerror(err));
        return std::nullopt;
    }
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    std::optional<double> out;
    long rate = 0;
    int channels = 0, encoding = 0;
    int opened = memory ? (mpg123_replace_reader_handle(h, memoryRead, memorySeek, nullptr),
                           mpg123_open_handle(h, memory))
                        : mpg123_open(h, path.c_str());
    if (opened != MPG123_OK) {
        log("audio: can not open %s (%s)", path.c_str(), mpg123_strerror(h));
    } else if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
        log("audio: %s holds no decodable audio", path.c_str());
    } else if (mpg123_scan(h) != MPG123_OK) {
        log("audio: can not read %s (%s)", path.c_str(), mpg123_strerror(h));
    } else {
        off_t samples = mpg123_length(h);
        if (samples > 0) {
            out = static_cast<double>(samples) / static_cast<double>(rate);
        } else {
            log("audio: %s holds no decodable audio", path.c_str());
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    return out;
}

}  // namespace

std::optional<double> AudioDecoder::duration(const std::string& fullPath) {
    std::string name;
    if (FileUtils::sourceFor(fullPath, name)) return mountedDuration(fullPath);
    struct stat st {};
    if (fullPath.empty() || stat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    long long mtimeNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    auto& s = decoderState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.cache.find(fullPath);
    if (it != s.cache.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs)
        return it->second.seconds;
    initialise(s);
    auto seconds = decodeLength(fullPath, nullptr);
    s.cache[fullPath] = CacheEntry{static_cast<long long>(st.st_size), mtimeNs, seconds};
    return seconds;
}

std::optional<double> AudioDecoder::mountedDuration(const std::string& fullPath) {
    // A mounted source does not change under the process: its entries are cached by path.
    auto& s = decoderState();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.cache.find(fullPath);
    if (it != s.cache.end()) return it->second.seconds;
    Memory memory;
    if (!FileUtils::readWholeFile(fullPath, memory.bytes)) return std::nullopt;
    initialise(s);
    auto seconds = decodeLength(fullPath, &memory);
    s.cache[fullPath] = CacheEntry{static_cast<long long>(memory.bytes.size()), 0, seconds};
    return seconds;
}

void AudioDecoder::forget(const std::string& fullPath) {
    auto& s = decoderState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cache.erase(fullPath);
}

void AudioDecoder::forgetAll() {
    auto& s = decoderState();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cache.clear();
}

}  // namespace pn
