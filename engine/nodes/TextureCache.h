// Textures by path. The cache holds one reference per texture; textures that nodes still use
// survive removal from the cache until their last user lets go.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "nodes/Texture2D.h"

namespace pn {

class TextureCache {
  public:
    static TextureCache* getInstance();
    static void destroyInstance();

    // Loads (or returns the cached) texture of a picture, found through the file search.
    // A missing or undecodable file is logged, reported to the asset audit as "file", and
    // gives null.
    Texture2D* addImage(const std::string& path);
    // Caches a texture made elsewhere under `key`.
    void addTexture(Texture2D* texture, const std::string& key);
    // The texture cached for `key` (the path given to addImage or its full path), or null.
    Texture2D* getTextureForKey(const std::string& key) const;
    // Drops the cache's reference to every texture no one else holds.
    void removeUnusedTextures();
    void removeAllTextures();
    void removeTexture(Texture2D* texture);
    void removeTextureForKey(const std::string& key);
    size_t getTextureCount() const { return _textures.size(); }

  private:
    std::string keyFor(const std::string& path) const;
    RefMap<Texture2D> _textures;  // by full path
};

}  // namespace pn
