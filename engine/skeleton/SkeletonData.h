// The shared, read-only part of a skeleton: bones, slots, skins with their attachments,
// events and animations ("clips") as read from a JSON skeleton file. Skeleton instances
// (Skeleton.h) point into it; attachments are reference counted so that several skeletons and
// the face code can show the same one.
//
// How the file is read:
//  - skins as an object ({"default": {slot: {name: {...}}}}) or as an array of
//    {"name", "attachments"}; attachments are looked up in the "default" skin;
//  - only region attachments are kept; other kinds (mesh, bounding box, path, ...) and other
//    timelines (deform, draw order, constraints) are skipped with one log line per kind and file;
//  - rotate/translate/shear keys add to the setup pose, scale keys multiply it; angles between
//    two keys take the shorter way round; a timeline does nothing before its first key;
//  - easing per key: "stepped", [cx1, cy1, cx2, cy2], or numeric "curve" with "c2".."c4"
//    (normalised); files of the fourth generation and later give control points in time and
//    value units, optionally four per channel, and are normalised while reading;
//  - bone inheritance modes other than the normal one are read as normal (logged once);
//  - the load scale multiplies bone positions and lengths, translate keys and attachment
//    positions and sizes.
// Structural faults (bad JSON, missing bone names, unknown parents or slot bones) make the
// whole file fail; fields of the wrong type fall back to their defaults with a log line.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"
#include "skeleton/SkeletonAtlas.h"

namespace pn {

class Bone;
class Skeleton;

// --- attachments ---------------------------------------------------------------------------
enum class AttachmentType { Region, Other };

class Attachment : public Ref {
  public:
    explicit Attachment(const std::string& name) : _name(name) {}
    const std::string& getName() const { return _name; }
    virtual AttachmentType getType() const = 0;

  private:
    std::string _name;
};

// An image on a bone. Fields are public because the face code adjusts them directly and then
// calls updateOffset().
class RegionAttachment : public Attachment {
  public:
    explicit RegionAttachment(const std::string& name);
    ~RegionAttachment() override;
    AttachmentType getType() const override { return AttachmentType::Region; }

    // An autoreleased attachment showing a whole texture: a page named `pageName` holding the
    // texture (its pixel size, truncated), one region covering it (uv 0..1, not rotated, no
    // trim), width and height the pixel size, scale 1, rotation 0, position (0, 0). Offsets are
    // computed. Null when the texture is null.
    static RegionAttachment* createWithTexture(Texture2D* texture, const std::string& name,
                                               const std::string& pageName = "face");

    std::string path;                  // the atlas region name
    float x = 0, y = 0, rotation = 0;  // rotation: degrees, counter-clockwise, y up
    float scaleX = 1, scaleY = 1;
    float width = 0, height = 0;
    Color4F color;

    // The region as packed: trimmed size, offsets of the trimmed image inside the original,
    // original size (all pixels).
    float regionOffsetX = 0, regionOffsetY = 0;
    float regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;

    // Texture coordinates of the corners in the order bottom-left, top-left, top-right,
    // bottom-right (u, v pairs; v down the image).
    float uvs[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    bool rotate = false;
    // Corner positions in the bone's space, same order as `uvs`; set by updateOffset().
    float offset[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    AtlasRegion* getRegion() const { return _region; }
    // Takes the region's size, offsets and texture coordinates.
    void setRegion(AtlasRegion* region);
    Texture2D* getTexture() const;
    // Texture coordinates of a region (u, v top-left; u2, v2 bottom-right of the packed rect).
    void setUVs(float u, float v, float u2, float v2, bool rotated);

    // Recomputes the vertex offsets: the trimmed region is placed inside its original rectangle
    // by its offsets, the original is scaled to width x height and by scaleX/scaleY, centred on
    // the origin, rotated by `rotation` and moved to (x, y).
    void updateOffset();
    // Corner positions in skeleton space for a bone's world transform.
    void computeWorldVertices(const Bone& bone, float out[8]) const;

  private:
    AtlasRegion* _region = nullptr;
};

// Mesh, bounding box, path, point and clipping attachments are skipped by the reader; this
// placeholder is not used for drawing and exists so that the type is closed.
class OtherAttachment : public Attachment {
  public:
    using Attachment::Attachment;
    AttachmentType getType() const override { return AttachmentType::Other; }
};

// --- setup data ----------------------------------------------------------------------------
struct BoneData {
    std::string name;
    int index = 0;
    int parent = -1;
    float length = 0;
    float x = 0, y = 0, rotation = 0;  // rotation: degrees, counter-clockwise, y up
    float scaleX = 1, scaleY = 1;
    float shearX = 0, shearY = 0;
};

struct SlotData {
    std::string name;
    int index = 0;
    int bone = 0;
    Color4F color;
    std::string attachmentName;  // empty: no attachment in the setup pose
};

struct EventData {
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

class Skin {
  public:
    explicit Skin(const std::string& name) : _name(name) {}
    ~Skin();
    Skin(const Skin&) = delete;
    Skin& operator=(const Skin&) = delete;
    const std::string& getName() const { return _name; }
    // Retains the attachment (replacing any under the same key).
    void setAttachment(int slotIndex, const std::string& name, Attachment* attachment);
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    const std::map<std::pair<int, std::string>, Attachment*>& getAttachments() const {
        return _attachments;
    }

  private:
    std::string _name;
    std::map<std::pair<int, std::string>, Attachment*> _attachments;
};

// --- animations ----------------------------------------------------------------------------
// The easing of one value from a key to the next.
struct Curve {
    enum Kind : uint8_t { Linear, Stepped, Bezier };
    Kind kind = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;  // normalised control points
    // Maps the linear fraction between two keys to the eased one.
    float apply(float fraction) const;
};

// Keys of one to four numbers with an easing per channel.
struct ValueKey {
    float time = 0;
    float values[4] = {0, 0, 0, 0};
    Curve curves[4];
};

struct BoneTimeline {
    enum Type : uint8_t { Rotate, Translate, Scale, Shear };
    Type type = Rotate;
    int bone = 0;
    std::vector<ValueKey> keys;
};

struct ColorTimeline {
    int slot = 0;
    bool alpha = true;  // false: the keys set only red, green and blue
    std::vector<ValueKey> keys;
};

struct AttachmentKey {
    float time = 0;
    std::string name;  // empty: no attachment
};
struct AttachmentTimeline {
    int slot = 0;
    std::vector<AttachmentKey> keys;
};

struct EventKey {
    float time = 0;
    int event = 0;  // index in SkeletonData's events
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// One animation of a skeleton: its timelines and events.
class SkeletonClip {
  public:
    std::string name;
    float duration = 0;
    std::vector<BoneTimeline> boneTimelines;
    std::vector<ColorTimeline> colorTimelines;
    std::vector<AttachmentTimeline> attachmentTimelines;
    std::vector<EventKey> events;  // sorted by time

    // Sets the keyed bones and slot colours of `skeleton` to their values at `time`.
    // Attachment keys are applied only when the key in force changes: `attachmentState` holds
    // one entry per attachment timeline (the last key applied, -2 before the first apply), so
    // attachments changed by code stay until the animation reaches its next attachment key.
    void apply(Skeleton& skeleton, float time, std::vector<int>& attachmentState) const;
};

class SkeletonData : public Ref {
  public:
    // Reads a JSON skeleton against an atlas at a load scale. Null (and a log line) when the
    // file cannot be read or is malformed. The result is autoreleased.
    static SkeletonData* createFromFile(const std::string& jsonPath, Atlas* atlas, float scale = 1);
    static SkeletonData* createFromJson(const std::string& json, Atlas* atlas, float scale,
                                        const std::string& debugName);
    ~SkeletonData() override;

    const std::string& getPath() const { return _path; }
    float getScale() const { return _scale; }
    Atlas* getAtlas() const { return _atlas; }

    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<EventData> events;
    std::vector<std::unique_ptr<SkeletonClip>> animations;
    float width = 0, height = 0;  // as stated in the file's header (scaled)

    int findBone(const std::string& name) const;
    int findSlot(const std::string& name) const;
    int findEvent(const std::string& name) const;
    Skin* findSkin(const std::string& name) const;
    SkeletonClip* findAnimation(const std::string& name) const;

  private:
    SkeletonData() = default;
    bool read(const std::string& json, const std::string& debugName);

    std::string _path;
    float _scale = 1;
    Atlas* _atlas = nullptr;
};

}  // namespace pn
