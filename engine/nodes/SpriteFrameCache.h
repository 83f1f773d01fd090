// Sprite frames by name, read from the property-list sheets texture packers write beside a
// picture (a "frames" dictionary in one of the formats 0 to 3, and a "metadata" dictionary).
// Frame names are global across sheets; a later sheet's frame of the same name replaces the
// earlier one. Loading a sheet again is harmless. The cache holds one reference per frame.
#pragma once

#include <set>
#include <string>

#include "base/RefContainers.h"
#include "nodes/SpriteFrame.h"

namespace pn {

class Texture2D;

class SpriteFrameCache {
  public:
    static SpriteFrameCache* getInstance();
    static void destroyInstance();

    // Reads a sheet; the texture is the one its metadata names, or else the ".png" of the same
    // name beside it. Problems are logged (and a missing file reported to the asset audit).
    void addSpriteFramesWithFile(const std::string& plist);
    void addSpriteFramesWithFile(const std::string& plist, const std::string& textureFile);
    void addSpriteFramesWithFile(const std::string& plist, Texture2D* texture);
    // Reads sheet text already in memory.
    void addSpriteFramesWithFileContent(const std::string& plistContent, Texture2D* texture);
    bool isSpriteFramesWithFileLoaded(const std::string& plist) const;

    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // The frame, or null; a miss is logged once and reported to the asset audit as "frame".
    SpriteFrame* getSpriteFrameByName(const std::string& name);
    // Like getSpriteFrameByName without logging or reporting a miss.
    SpriteFrame* findSpriteFrame(const std::string& name) const { return _frames.at(name); }

    void removeSpriteFrames();
    void removeSpriteFramesFromFile(const std::string& plist);
    void removeSpriteFrameByName(const std::string& name);
    // Drops the cache's reference to every frame no one else holds.
    void removeUnusedSpriteFrames();
    size_t getSpriteFrameCount() const { return _frames.size(); }

  private:
    RefMap<SpriteFrame> _frames;
    std::map<std::string, std::set<std::string>> _framesOfFile;  // full sheet path -> names
};

}  // namespace pn
