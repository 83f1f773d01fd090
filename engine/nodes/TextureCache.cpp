#include "nodes/TextureCache.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "nodes/TexturePaths.h"

namespace pn {

namespace {
TextureCache* g_textureCache = nullptr;
// One worker: pages need their pictures seconds later, and each decode briefly holds the file,
// the decoder's buffer and the texture's pixels.
constexpr int kWorkers = 1;
}  // namespace

// Jobs move queued -> running -> done under the mutex; a done job's pixels go to the main
// thread through the scheduler's main-thread queue, or straight to addImage when it asks first.
struct TextureCache::PrefetchJob {
    enum State { QUEUED, RUNNING, DONE };
    std::string full;
    PixelLayout layout = PixelLayout::RGBA;  // the preferred one when queued: made on the worker
    unsigned batch = 0;
    State state = QUEUED;
    bool ok = false;
    bool cancelled = false;
    Texture2D::Decoded image;
};

struct TextureCache::Prefetcher {
    using Job = PrefetchJob;
    std::mutex mutex;
    std::condition_variable wake;  // workers: a job queued, or stop
    std::condition_variable done;  // addImage: a job finished
    std::deque<std::shared_ptr<Job>> queue;
    std::map<std::string, std::shared_ptr<Job>> jobs;  // not yet handed over, by full path
    std::vector<std::thread> workers;
    bool stop = false;
    Scheduler* scheduler = nullptr;

    void work(const std::shared_ptr<Prefetcher>& self) {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stop || !queue.empty(); });
            if (stop) return;
            std::shared_ptr<Job> job = queue.front();
            queue.pop_front();
            job->state = Job::RUNNING;
            lock.unlock();
            std::string bytes;
            Texture2D::Decoded image;
            bool ok = readAssetFile(job->full, bytes) &&
                      Texture2D::decode(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size(), image, job->layout);
            lock.lock();
            job->image = std::move(image);
            job->ok = ok;
            job->state = Job::DONE;
            done.notify_all();
            if (scheduler && !stop)
                scheduler->performFunctionInMainThread([self, job] {
                    if (g_textureCache && g_textureCache->_prefetcher == self)
                        g_textureCache->handOver(job);
                });
        }
    }
};

TextureCache::~TextureCache() {
    if (!_prefetcher) return;
    {
        std::lock_guard<std::mutex> lock(_prefetcher->mutex);
        _prefetcher->stop = true;
        _prefetcher->queue.clear();
    }
    _prefetcher->wake.notify_all();
    for (auto& w : _prefetcher->workers)
        w.join();
    _prefetcher->workers.clear();
}

void TextureCache::handOver(const std::shared_ptr<PrefetchJob>& job) {
    {
        std::lock_guard<std::mutex> lock(_prefetcher->mutex);
        auto it = _prefetcher->jobs.find(job->full);
        if (it == _prefetcher->jobs.end() || it->second != job) return;  // taken or dropped
        _prefetcher->jobs.erase(it);
    }
    if (job->ok && !job->cancelled) _ready[job->full] = Ready{std::move(job->image), job->batch};
}

void TextureCache::prefetch(const std::vector<std::string>& paths) {
    ++_batch;
    auto old = [this](unsigned batch) { return batch + 1 < _batch; };
    for (auto it = _ready.begin(); it != _ready.end();)
        it = old(it->second.batch) ? _ready.erase(it) : std::next(it);
    if (!_prefetcher) {
        _prefetcher = std::make_shared<Prefetcher>();
        _prefetcher->scheduler = Director::getInstance()->getScheduler();
    }
    Prefetcher& p = *_prefetcher;
    std::lock_guard<std::mutex> lock(p.mutex);
    for (auto it = p.queue.begin(); it != p.queue.end();) {
        if (old((*it)->batch)) {
            p.jobs.erase((*it)->full);
            it = p.queue.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = p.jobs.begin(); it != p.jobs.end();)
        it = it->second->state == PrefetchJob::DONE && old(it->second->batch) ? p.jobs.erase(it)
                                                                              : std::next(it);
    bool queued = false;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        std::string full = resolveAssetPath(path);
        if (full.empty()) continue;
        if (auto r = _ready.find(full); r != _ready.end()) {
            r->second.batch = _batch;
            continue;
        }
        if (auto j = p.jobs.find(full); j != p.jobs.end()) {
            if (!j->second->cancelled) {
                j->second->batch = _batch;
                continue;
            }
            p.jobs.erase(j);
        }
        auto job = std::make_shared<PrefetchJob>();
        job->full = full;
        job->layout = Texture2D::preferredLayout();
        job->batch = _batch;
        p.jobs[full] = job;
        p.queue.push_back(job);
        queued = true;
    }
    if (!queued) return;
    while (p.workers.size() < static_cast<size_t>(kWorkers))
        p.workers.emplace_back([self = _prefetcher] { self->work(self); });
    p.wake.notify_all();
}

void TextureCache::cancelPrefetches() {
    _ready.clear();
    if (!_prefetcher) return;
    std::lock_guard<std::mutex> lock(_prefetcher->mutex);
    _prefetcher->queue.clear();
    for (auto& kv : _prefetcher->jobs)
        kv.second->cancelled = true;
    _prefetcher->jobs.clear();
}

bool TextureCache::takePrefetched(const std::string& full, Texture2D::Decoded& out) {
    if (auto r = _ready.find(full); r != _ready.end()) {
        out = std::move(r->second.image);
        _ready.erase(r);
        return true;
    }
    if (!_prefetcher) return false;
    Prefetcher& p = *_prefetcher;
    std::unique_lock<std::mutex> lock(p.mutex);
    auto it = p.jobs.find(full);
    if (it == p.jobs.end()) return false;
    std::shared_ptr<PrefetchJob> job = it->second;
    p.jobs.erase(it);
    if (job->state == PrefetchJob::QUEUED) {  // decoding it here is as quick
        p.queue.erase(std::find(p.queue.begin(), p.queue.end(), job));
        return false;
    }
    p.done.wait(lock, [&] { return job->state == PrefetchJob::DONE; });
    if (!job->ok) return false;
    out = std::move(job->image);
    return true;
}

TextureCache* TextureCache::getInstance() {
    if (!g_textureCache) g_textureCache = new TextureCache();
    return g_textureCache;
}

void TextureCache::destroyInstance() {
    delete g_textureCache;
    g_textureCache = nullptr;
}

std::string TextureCache::keyFor(const std::string& path) const {
    std::string full = resolveAssetPath(path);
    return full.empty() ? path : full;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    if (path.empty()) {
        log("TextureCache: empty picture path");
        return nullptr;
    }
    std::string full = resolveAssetPath(path);
    if (full.empty()) {
        log("TextureCache: picture \"%s\" not found", path.c_str());
        AssetAudit::reportMissing("file", path);
        return nullptr;
    }
    if (Texture2D* t = _textures.at(full)) return t;
    auto* t = new Texture2D();
    Texture2D::Decoded decoded;
    bool ok;
    if (takePrefetched(full, decoded)) {
        ok = t->initWithDecoded(std::move(decoded));
        if (ok)
            t->setPath(full);
        else
            log("Texture2D: cannot decode \"%s\"", full.c_str());
    } else {
        ok = t->initWithImageFile(full);
    }
    if (!ok) {
        delete t;
        AssetAudit::reportMissing("file", path);
        return nullptr;
    }
    _textures.insert(full, t);
    t->release();  // the cache's reference is the one left
    return t;
}

void TextureCache::addTexture(Texture2D* texture, const std::string& key) {
    if (texture && !key.empty()) _textures.insert(key, texture);
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    if (Texture2D* t = _textures.at(key)) return t;
    return _textures.at(keyFor(key));
}

void TextureCache::removeUnusedTextures() {
    std::vector<std::string> unused;
    for (auto& kv : _textures)
        if (kv.second->getReferenceCount() == 1) unused.push_back(kv.first);
    for (auto& k : unused)
        _textures.erase(k);
}

void TextureCache::removeAllTextures() {
    _textures.clear();
}

void TextureCache::removeTexture(Texture2D* texture) {
    if (!texture) return;
    std::vector<std::string> keys;
    for (auto& kv : _textures)
        if (kv.second == texture) keys.push_back(kv.first);
    for (auto& k : keys)
        _textures.erase(k);
}

void TextureCache::removeTextureForKey(const std::string& key) {
    if (_textures.contains(key))
        _textures.erase(key);
    else
        _textures.erase(keyFor(key));
}

}  // namespace pn
