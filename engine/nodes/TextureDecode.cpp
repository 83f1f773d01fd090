// The one place the image decoder is compiled, and the workers that decode picture files.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#if defined(__ARM_NEON)
// The decoder turns its SIMD on by itself on x86 only; arm64 always has NEON.
#define STBI_NEON
#endif
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "nodes/TextureDecode.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "nodes/TexturePaths.h"

namespace pn {

// Everything below the path and layout is guarded by the pool's mutex.
struct DecodeJob {
    enum State { QUEUED, RUNNING, DONE, TAKEN };
    std::string full;
    PixelLayout layout = PixelLayout::RGBA;
    decodepool::Finished finished;
    State state = QUEUED;
    bool ok = false;
    Texture2D::Decoded image;
};

namespace {

bool decodeFile(const std::string& full, PixelLayout layout, Texture2D::Decoded& out) {
    std::string bytes;
    if (!readAssetFile(full, bytes)) {
        out = Texture2D::Decoded();
        out.error = "the file cannot be read";
        return false;
    }
    bool ok = Texture2D::decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                out, layout);
    if (!ok && out.error.empty()) out.error = "not a picture";
    return ok;
}

struct Pool {
    std::mutex mutex;
    std::condition_variable wake;  // workers: a job queued, pixels to free, or stop
    std::condition_variable done;  // takers: a job finished
    std::deque<std::shared_ptr<DecodeJob>> queue;
    std::vector<std::vector<uint8_t>> unused;  // pixels let go, to be freed here
    std::vector<std::thread> workers;
    int running = 0;  // jobs a worker is decoding
    bool stop = false;

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !queue.empty() || !unused.empty(); });
            if (stop) return;
            if (!unused.empty()) {
                std::vector<std::vector<uint8_t>> freeing;
                freeing.swap(unused);
                lock.unlock();
                freeing.clear();
                lock.lock();
                continue;
            }
            std::shared_ptr<DecodeJob> job = std::move(queue.front());
            queue.pop_front();
            job->state = DecodeJob::RUNNING;
            ++running;
            lock.unlock();
            Texture2D::Decoded image;
            bool ok = decodeFile(job->full, job->layout, image);
            lock.lock();
            job->image = std::move(image);
            job->ok = ok;
            job->state = DecodeJob::DONE;
            --running;
            done.notify_all();
            // Under the mutex, so that cancel() returning means no call is left to come.
            if (job->finished && !stop) job->finished(job);
            job.reset();
        }
    }
};

void stopPool();

// Never deleted: textures may let their jobs go during static destruction. The workers are
// stopped and joined at exit; jobs submitted later are decoded by whoever takes them.
Pool& pool() {
    static Pool* p = [] {
        auto* fresh = new Pool();
        std::atexit(stopPool);
        return fresh;
    }();
    return *p;
}

void stopPool() {
    Pool& p = pool();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.stop = true;
        workers.swap(p.workers);
    }
    p.wake.notify_all();
    for (auto& w : workers)
        w.join();
}

}  // namespace

namespace decodepool {

namespace {
// Giving a large buffer back to the system unmaps or trims its pages, which takes time in
// proportion to its size (a 2048 x 1024 picture's 8 MB take milliseconds); a picture decoded
// on a worker sits in that worker's heap, whose trimming is the slower kind.
constexpr size_t kFreedByAWorker = 256 * 1024;
}  // namespace

int workerCount() {
    // Leave a core to the main thread; more than three rarely pays, since a scene's largest
    // picture bounds the wait anyway, and each running decode holds a file and two buffers.
    // The cores this process may run on (fewer than the machine's when pinned); asked once, as
    // the count is read from the system's files.
    static const int count = [] {
        int cores = static_cast<int>(std::thread::hardware_concurrency());
        cpu_set_t set;
        if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
        return std::clamp(cores - 1, 1, 3);
    }();
    return count;
}

void start() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    while (!p.stop && p.workers.size() < static_cast<size_t>(workerCount()))
        p.workers.emplace_back([&p] { p.work(); });
}

std::shared_ptr<DecodeJob> submit(const std::string& fullPath, PixelLayout layout,
                                  Finished finished) {
    auto job = std::make_shared<DecodeJob>();
    job->full = fullPath;
    job->layout = layout;
    job->finished = std::move(finished);
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.queue.push_back(job);
        if (!p.stop && p.workers.size() < static_cast<size_t>(workerCount()) &&
            p.workers.size() < p.queue.size())
            p.workers.emplace_back([&p] { p.work(); });
    }
    p.wake.notify_one();
    return job;
}

bool take(const std::shared_ptr<DecodeJob>& job, Texture2D::Decoded& out) {
    out = Texture2D::Decoded();
    if (!job) return false;
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    if (job->state == DecodeJob::QUEUED) {  // no worker has begun it: as quick to decode here
        p.queue.erase(std::find(p.queue.begin(), p.queue.end(), job));
        job->state = DecodeJob::TAKEN;
        job->finished = nullptr;
        lock.unlock();
        return decodeFile(job->full, job->layout, out);
    }
    p.done.wait(lock, [&] { return job->state != DecodeJob::RUNNING; });
    if (job->state == DecodeJob::TAKEN) {
        out.error = "already taken";
        return false;
    }
    job->state = DecodeJob::TAKEN;
    job->finished = nullptr;
    out = std::move(job->image);
    return job->ok;
}

PixelLayout layoutOf(const DecodeJob& job) {
    return job.layout;  // set before the job is shared
}

bool decoded(const std::shared_ptr<DecodeJob>& job) {
    if (!job) return false;
    std::lock_guard<std::mutex> lock(pool().mutex);
    return job->state == DecodeJob::DONE && job->ok;
}

bool ended(const std::shared_ptr<DecodeJob>& job) {
    if (!job) return false;
    std::lock_guard<std::mutex> lock(pool().mutex);
    return job->state == DecodeJob::DONE;
}

int busy() {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    return static_cast<int>(p.queue.size()) + p.running;
}

void cancel(const std::shared_ptr<DecodeJob>& job) {
    if (!job) return;
    Pool& p = pool();
    std::vector<uint8_t> unused;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        job->finished = nullptr;
        if (job->state == DecodeJob::QUEUED) {
            p.queue.erase(std::find(p.queue.begin(), p.queue.end(), job));
            job->state = DecodeJob::TAKEN;
        } else if (job->state == DecodeJob::DONE) {
            // Decoded for nothing: nobody takes a cancelled job, so its pixels go now.
            job->state = DecodeJob::TAKEN;
            unused = std::move(job->image.pixels);
        }
    }
    release(std::move(unused));
}

void release(std::vector<uint8_t>&& pixels) {
    std::vector<uint8_t> gone = std::move(pixels);
    if (gone.capacity() < kFreedByAWorker) return;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.stop || p.workers.empty()) return;  // freed here, as before there were workers
        p.unused.push_back(std::move(gone));
    }
    p.wake.notify_one();
}

}  // namespace decodepool

}  // namespace pn
