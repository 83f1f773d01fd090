/*
 * Measures sound files with mpg123 and remembers the results per full path. duration() checks the
 * file on disk first, answers from the cache while size and modification time still match, and
 * otherwise scans the whole stream. One process-wide state behind a mutex holds the cache, so the
 * functions can be called from several threads.
 */
#include "audio/AudioDecoder.h"

#include <mpg123.h>
#include <sys/stat.h>

#include <map>
#include <mutex>

#include "base/Log.h"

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

// Scans every frame so that the length is exact (also for files without a length header);
// the encoder's gapless information trims its delay and padding.
std::optional<double> decodeLength(const std::string& path) {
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
    if (mpg123_open(h, path.c_str()) != MPG123_OK) {
        log("audio: can not open %s (%s)", path.c_str(), mpg123_strerror(h));
    } else if (mpg123_getformat(h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0) {
        log("audio: %s holds no decodable audio", path.c_str());
    } else if (mpg123_scan(h) != MPG123_OK) {
        log("audio: can not read %s (%s)", path.c_str(), mpg123_strerror(h));
    } else {
        // The length counts samples per channel, so the channel count plays no part: 88200 samples
        // at 44100 Hz give 2 seconds.
        off_t samples = mpg123_length(h);
        if (samples > 0) {
            out = static_cast<double>(samples) / static_cast<double>(rate);
        } else {
            log("audio: %s holds no decodable audio", path.c_str());
        }
    }
    // Reached from every branch above, also after a failed open, so the handle is not leaked.
    mpg123_close(h);
    mpg123_delete(h);
    return out;
}

}  // namespace

std::optional<double> AudioDecoder::duration(const std::string& fullPath) {
    struct stat st {};
    if (fullPath.empty() || stat(fullPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Nanoseconds tell apart two writes within the same second.
    long long mtimeNs =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    auto& s = decoderState();
    // Held through the decoding as well, so two threads asking for the same file do not scan it
    // twice.
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.cache.find(fullPath);
    if (it != s.cache.end() && it->second.size == st.st_size && it->second.mtimeNs == mtimeNs)
        return it->second.seconds;
    if (!s.initialised) {
        // A no-op on current library versions, required by older ones.
        mpg123_init();
        s.initialised = true;
    }
    auto seconds = decodeLength(fullPath);
    s.cache[fullPath] = CacheEntry{static_cast<long long>(st.st_size), mtimeNs, seconds};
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
