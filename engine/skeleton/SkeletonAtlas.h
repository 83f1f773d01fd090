// Texture atlases of skeleton files: pages (one image each) and named regions on them, read from
// the text atlas format that skeleton export tools write beside the .json file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/RefContainers.h"
#include "nodes/Texture2D.h"

namespace pn {

// One image of an atlas. The texture is loaded through the texture cache when the atlas is read.
class AtlasPage : public Ref {
  public:
    explicit AtlasPage(const std::string& name = "");
    ~AtlasPage() override;

    std::string name;         // as written in the atlas ("char_1.png")
    std::string texturePath;  // resolved against the atlas' folder
    int width = 0, height = 0;
    std::string format = "RGBA8888";
    std::string minFilter = "Linear", magFilter = "Linear";
    bool repeatX = false, repeatY = false;
    bool premultipliedAlpha = false;

    Texture2D* getTexture() const { return _texture; }
    // Retains the new texture, releases the old one.
    void setTexture(Texture2D* texture);

  private:
    Texture2D* _texture = nullptr;
};

// A rectangle of a page. `width`/`height` are the region's size as displayed (unrotated); a
// rotated region occupies height x width pixels of the page, turned 90 degrees clockwise.
class AtlasRegion : public Ref {
  public:
    AtlasRegion() = default;
    ~AtlasRegion() override;

    std::string name;
    int x = 0, y = 0;  // top-left corner on the page, in pixels, y down
    int width = 0, height = 0;
    float offsetX = 0, offsetY = 0;  // of the trimmed image inside the original, y up
    int originalWidth = 0, originalHeight = 0;
    bool rotate = false;
    int degrees = 0;
    int index = -1;
    float u = 0, v = 0, u2 = 1, v2 = 1;

    AtlasPage* getPage() const { return _page; }
    void setPage(AtlasPage* page);
    // Texture coordinates from the pixel rectangle and the page size.
    void updateUVs();

  private:
    AtlasPage* _page = nullptr;
};

class Atlas : public Ref {
  public:
    // Reads an atlas file; null (logged, reported missing) when it cannot be read or parsed.
    // The result is autoreleased.
    static Atlas* createFromFile(const std::string& path);
    // Parses atlas text; page images are looked up in `directory`. Null on a malformed atlas.
    static Atlas* createFromText(const std::string& text, const std::string& directory,
                                 const std::string& debugName);

    // The image files of an atlas file's pages (full paths as the pages would load them), read
    // without loading them; empty when the atlas cannot be read. Quiet: for decoding ahead.
    static std::vector<std::string> pageFiles(const std::string& path);

    AtlasRegion* findRegion(const std::string& name) const;
    const RefVector<AtlasPage>& getPages() const { return _pages; }
    const RefVector<AtlasRegion>& getRegions() const { return _regions; }
    const std::string& getPath() const { return _path; }

  private:
    Atlas() = default;
    // Without `loadPages`, neither the page images are loaded nor anything logged.
    bool parse(const std::string& text, const std::string& directory, const std::string& debugName,
               bool loadPages = true);

    std::string _path;
    RefVector<AtlasPage> _pages;
    RefVector<AtlasRegion> _regions;
};

// How atlas pages get their images. The default goes through the engine's texture cache; tests
// and tools may replace it. A null result is logged and leaves the page without texture.
using AtlasTextureLoader = std::function<Texture2D*(const std::string& path)>;
void setAtlasTextureLoader(AtlasTextureLoader loader);
AtlasTextureLoader getAtlasTextureLoader();

}  // namespace pn
