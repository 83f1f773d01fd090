#include "nodes/TextureCache.h"

#include <vector>

#include "base/Log.h"
#include "nodes/TexturePaths.h"

namespace pn {

namespace {
TextureCache* g_textureCache = nullptr;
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
    if (!t->initWithImageFile(full)) {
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
