// Textures by path. The cache holds one reference per texture; textures that nodes still use
// survive removal from the cache until their last user lets go.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "nodes/Texture2D.h"

namespace pn {

class TextureCache {
  public:
    ~TextureCache();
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

    // Decoding ahead: the pictures named (as for addImage) are read and decoded on the decode
    // workers, and each finished one is handed to the main thread through the scheduler's
    // main-thread queue; addImage then makes its texture without decoding. The pixels are made
    // in the preferred layout of the time of the call, so a renderer draws them as they come.
    // Only the moment of decoding changes, never a texture: a picture asked for while still
    // being decoded gets a texture that waits for its worker when its pixels are needed, and a
    // picture that cannot be read or decoded is left to addImage to report; missing ones are
    // skipped. Decoded pictures wait for addImage across removeAllTextures (a story page clears
    // the cache as the next one is built), so pictures cached now are decoded ahead too; those
    // of older calls than the last two are dropped.
    void prefetch(const std::vector<std::string>& paths);
    // Drops every decoded picture not yet taken and every one not yet decoded.
    void cancelPrefetches();
    // Pictures decoded ahead and handed over, not yet taken by addImage.
    size_t getPrefetchedCount() const;

  private:
    std::string keyFor(const std::string& path) const;
    // A picture decoded ahead arrives on the main thread.
    void handOver(const std::string& full, const std::shared_ptr<DecodeJob>& job);
    RefMap<Texture2D> _textures;  // by full path
    struct Ahead {
        std::shared_ptr<DecodeJob> job;
        unsigned batch = 0;
        bool handedOver = false;
    };
    std::map<std::string, Ahead> _ahead;                     // main thread only, by full path
    std::shared_ptr<int> _alive = std::make_shared<int>(0);  // hand-overs check it is still here
    unsigned _batch = 0;
};

}  // namespace pn
