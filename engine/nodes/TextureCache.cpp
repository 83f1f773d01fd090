/*
 * Keeps loaded textures by path and, separately, decode jobs started ahead of need. prefetch()
 * submits jobs into _ahead, their completion is queued to the main thread to mark them handed
 * over, and addImage() moves a job out into a new deferred texture whether or not it has finished.
 * Lookups and removals accept either the stored key or a path that resolves to it.
 */
#include "nodes/TextureCache.h"

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"
#include "nodes/TextureDecode.h"
#include "nodes/TexturePaths.h"

namespace pn {

namespace {
TextureCache* g_textureCache = nullptr;
}  // namespace

TextureCache::~TextureCache() {
    cancelPrefetches();
}

// Runs later than the decode, when the entry may have been taken by addImage() or replaced by a
// newer job for the same path; comparing jobs keeps a stale arrival from marking the wrong entry.
void TextureCache::handOver(const std::string& full, const std::shared_ptr<DecodeJob>& job) {
    auto it = _ahead.find(full);
    if (it != _ahead.end() && it->second.job == job && decodepool::decoded(job))
        it->second.handedOver = true;
}

size_t TextureCache::getPrefetchedCount() const {
    return static_cast<size_t>(std::count_if(_ahead.begin(), _ahead.end(),
                                             [](const auto& kv) { return kv.second.handedOver; }));
}

void TextureCache::prefetch(const std::vector<std::string>& paths) {
    ++_batch;
    for (auto it = _ahead.begin(); it != _ahead.end();) {
        // In call 5, an entry last named in call 3 is dropped (3 + 1 < 5), while one from call 4
        // stays.
        if (it->second.batch + 1 < _batch) {
            decodepool::cancel(it->second.job);
            it = _ahead.erase(it);
        } else {
            ++it;
        }
    }
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    // Weak, so queued hand-overs do not keep the token alive; once the cache is destroyed, lock()
    // gives null and they do nothing.
    std::weak_ptr<int> alive = _alive;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        std::string full = resolveAssetPath(path);
        if (full.empty()) continue;
        // Naming a picture again only renews its batch. This also covers duplicates within one
        // list, so a path is not submitted twice.
        if (auto a = _ahead.find(full); a != _ahead.end()) {
            a->second.batch = _batch;
            continue;
        }
        Ahead& a = _ahead[full];
        a.batch = _batch;
        a.job = decodepool::submit(
            full, Texture2D::preferredLayout(),
            [this, scheduler, alive, full](const std::shared_ptr<DecodeJob>& job) {
                // The callback only queues the hand-over, leaving _ahead to be touched on the main
                // thread.
                scheduler->performFunctionInMainThread([this, alive, full, job] {
                    if (alive.lock()) handOver(full, job);
                });
            });
    }
}

void TextureCache::cancelPrefetches() {
    for (auto& kv : _ahead)
        decodepool::cancel(kv.second.job);
    _ahead.clear();
}

TextureCache* TextureCache::getInstance() {
    if (!g_textureCache) g_textureCache = new TextureCache();
    return g_textureCache;
}

void TextureCache::destroyInstance() {
    delete g_textureCache;
    g_textureCache = nullptr;
}

// An unresolved path serves as its own key, which lets textures added under made-up names be
// found.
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
    // Decoded ahead, being decoded, or queued now: the texture takes its pixels when it is
    // first drawn or read, and this frame only reads the file's header.
    std::shared_ptr<DecodeJob> job;
    if (auto a = _ahead.find(full); a != _ahead.end()) {
        // Moved out before the erase, which destroys the entry and its hold on the job.
        job = std::move(a->second.job);
        _ahead.erase(a);
    }
    auto* t = new Texture2D();
    if (!t->initWithImageFileDeferred(full, path, std::move(job))) {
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
    // The exact key goes first, for textures stored under names that are not files; a short path
    // given to addImage() is found by the resolved lookup.
    if (Texture2D* t = _textures.at(key)) return t;
    return _textures.at(keyFor(key));
}

void TextureCache::removeUnusedTextures() {
    // Keys are gathered first because erasing inside the loop would invalidate its iterator. A
    // count of 1 means the cache holds the only reference.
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
    // One texture may sit under several keys, so all are collected. The pointer is not used once
    // erasing starts, as that may free the texture.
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
