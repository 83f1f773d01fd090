// Sections, in order:
//   attachments            region attachments: texture region, UVs, offsets, world vertices
//   skins                  attachments by slot and name
//   curves and animations  easing curves, key sampling and applying a clip to a skeleton
//   skeleton data          look-ups by name and loading from a file
//   reader helpers         checked numbers, strings and colours, timelines of values
//   reader                 SkeletonData::read: bones, slots, skins, events and animations
#include "skeleton/SkeletonData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "skeleton/Skeleton.h"

namespace pn {

// --- attachments ---------------------------------------------------------------------------
RegionAttachment::RegionAttachment(const std::string& name) : Attachment(name), path(name) {}

// Gives back the reference that setRegion took; an attachment without a region has nothing to
// release.
RegionAttachment::~RegionAttachment() {
    safeRelease(_region);
}

// Wraps a single texture as a one-region page, so that it can stand in a slot like an attachment
// read from an atlas. The result is autoreleased, so a caller that keeps it must retain it or hand
// it to an owner that does, such as Skin::setAttachment.
RegionAttachment* RegionAttachment::createWithTexture(Texture2D* texture, const std::string& name,
                                                      const std::string& pageName) {
    if (!texture) {
        log("RegionAttachment::createWithTexture: null texture for %s", name.c_str());
        return nullptr;
    }
    auto* page = new AtlasPage(pageName);
    page->texturePath = texture->getPath();
    page->width = texture->getPixelsWide();
    page->height = texture->getPixelsHigh();
    // The page holds its own reference to the texture, which therefore lives as long as the
    // attachment that leads to it.
    page->setTexture(texture);
    auto* region = new AtlasRegion();
    region->name = name;
    region->setPage(page);
    // The region holds the page from here on, so the creation reference can go. The reads of
    // page->width further down rely on that chain: attachment to region, region to page.
    page->release();
    region->width = region->originalWidth = page->width;
    region->height = region->originalHeight = page->height;
    // The region is the whole image, so its texture coordinates run over the full 0..1 range. They
    // must be set before setRegion, which copies them into the attachment's corners.
    region->u = region->v = 0;
    region->u2 = region->v2 = 1;

    auto* att = new RegionAttachment(name);
    att->setRegion(region);
    region->release();
    // Displayed size equals pixel size, so updateOffset gets a region scale of 1: a 64 x 32
    // texture covers x from -32 to 32 and y from -16 to 16 around the bone's origin.
    att->width = static_cast<float>(page->width);
    att->height = static_cast<float>(page->height);
    att->updateOffset();
    att->autorelease();
    return att;
}

// Takes over a region's sizes, trim offsets and texture coordinates. The corner offsets are not
// recomputed here, so updateOffset has to be called afterwards.
void RegionAttachment::setRegion(AtlasRegion* region) {
    // Retaining before releasing keeps the region alive when the same one is set again and this
    // attachment holds its last reference.
    safeRetain(region);
    safeRelease(_region);
    _region = region;
    // Null drops the region and with it the texture; the sizes and texture coordinates copied
    // earlier stay as they were.
    if (!region) return;
    regionOffsetX = region->offsetX;
    regionOffsetY = region->offsetY;
    regionWidth = static_cast<float>(region->width);
    regionHeight = static_cast<float>(region->height);
    regionOriginalWidth = static_cast<float>(region->originalWidth);
    regionOriginalHeight = static_cast<float>(region->originalHeight);
    setUVs(region->u, region->v, region->u2, region->v2, region->rotate);
}

// Null when the region, its page or the page's texture is absent, so callers have to expect an
// attachment without an image.
Texture2D* RegionAttachment::getTexture() const {
    return _region && _region->getPage() ? _region->getPage()->getTexture() : nullptr;
}

// Writes the four corners' texture coordinates to uvs as u, v pairs, in the same corner order as
// offset and the world vertices.
void RegionAttachment::setUVs(float u, float v, float u2, float v2, bool rotated) {
    rotate = rotated;
    // Corners bottom-left, top-left, top-right, bottom-right of the displayed image. A rotated
    // region is stored turned 90 degrees clockwise, so its displayed bottom-left corner is the
    // stored top-left one.
    float r[8] = {u, v2, u, v, u2, v, u2, v2};
    // With u = 0, v = 0, u2 = 0.5, v2 = 0.25 the displayed bottom-left corner reads (0, 0),
    // top-left (0.5, 0), top-right (0.5, 0.25) and bottom-right (0, 0.25): going up the displayed
    // image moves along u on the page.
    float rr[8] = {u, v, u2, v, u2, v2, u, v2};
    std::copy(rotated ? rr : r, (rotated ? rr : r) + 8, uvs);
}

// Computes the quad's corners in the bone's space once, so that posing only needs the bone's
// transform. It reads width, height, scale, rotation, position and the region's sizes, and has to
// run again after a change to one of them.
void RegionAttachment::updateOffset() {
    // A region without an untrimmed size counts as untrimmed, so its own size is used.
    float origW = regionOriginalWidth > 0 ? regionOriginalWidth : regionWidth;
    float origH = regionOriginalHeight > 0 ? regionOriginalHeight : regionHeight;
    float rw = regionWidth, rh = regionHeight;
    if (origW <= 0 || origH <= 0) {
        // No region information: the attachment is its own width x height.
        origW = rw = width;
        origH = rh = height;
    }
    // Attachment units per region pixel, with the attachment's scale included. The size is divided
    // by the untrimmed image, since width and height describe the picture before its transparent
    // border was cut off. A size that is still zero gives scale 0 instead of a division by zero.
    float regionScaleX = origW > 0 ? width / origW * scaleX : 0;
    float regionScaleY = origH > 0 ? height / origH * scaleY : 0;
    // The untrimmed image is centred on the attachment's origin and the trimmed part sits inside
    // it. For width 200, untrimmed width 100, region width 80, trim offset 10 and scale 1, the
    // region scale is 2, x1 is -100 + 20 = -80 and x2 is -80 + 160 = 80.
    float x1 = -width / 2 * scaleX + regionOffsetX * regionScaleX;
    float y1 = -height / 2 * scaleY + regionOffsetY * regionScaleY;
    float x2 = x1 + rw * regionScaleX;
    float y2 = y1 + rh * regionScaleY;
    double rad = rotation * 3.14159265358979323846 / 180.0;
    float cs = static_cast<float>(std::cos(rad)), sn = static_cast<float>(std::sin(rad));
    // Bottom-left, top-left, top-right, bottom-right, as in setUVs; changing one order without the
    // other would turn or mirror the image.
    const float corners[8] = {x1, y1, x1, y2, x2, y2, x2, y1};
    for (int i = 0; i < 8; i += 2) {
        float cx = corners[i], cy = corners[i + 1];
        // The corners are already scaled; here they are rotated counter-clockwise about the
        // attachment's origin and then moved by x, y, so the position is affected by neither scale
        // nor rotation.
        offset[i] = cx * cs - cy * sn + x;
        offset[i + 1] = cx * sn + cy * cs + y;
    }
}

// Maps the stored corners into skeleton space, as x, y pairs in the order of uvs. The bone's world
// transform must be current, and updateOffset must have run for the present size and placement.
void RegionAttachment::computeWorldVertices(const Bone& bone, float out[8]) const {
    for (int i = 0; i < 8; i += 2) {
        Vec2 p = bone.localToWorld({offset[i], offset[i + 1]});
        out[i] = p.x;
        out[i + 1] = p.y;
    }
}

// --- skins ---------------------------------------------------------------------------------
Skin::~Skin() {
    // The map holds one reference per entry, taken in setAttachment.
    for (auto& kv : _attachments)
        kv.second->release();
}

// Adds an attachment under slot and name, or replaces the one already there. Null is ignored, so
// it cannot be used to remove an entry.
void Skin::setAttachment(int slotIndex, const std::string& name, Attachment* attachment) {
    if (!attachment) return;
    // Retained before the old entry is released, so storing the same attachment again does not
    // destroy it.
    attachment->retain();
    // The slot index is part of the key, so two slots can use the same name for different
    // attachments.
    auto key = std::make_pair(slotIndex, name);
    auto it = _attachments.find(key);
    if (it != _attachments.end()) {
        it->second->release();
        it->second = attachment;
    } else {
        _attachments.emplace(key, attachment);
    }
}

// The returned pointer is borrowed from the skin; retain it to keep it longer than the skin or the
// entry.
Attachment* Skin::getAttachment(int slotIndex, const std::string& name) const {
    auto it = _attachments.find(std::make_pair(slotIndex, name));
    return it == _attachments.end() ? nullptr : it->second;
}

// --- curves and animations -----------------------------------------------------------------
namespace {

// One coordinate of a cubic Bezier curve from 0 to 1 with control values p1 and p2. The start
// point is 0, so its term drops out. At t = 0.5 with p1 = 0 and p2 = 1 the terms are 0 + 0.375 +
// 0.125 = 0.5.
float bezierAt(float p1, float p2, float t) {
    float u = 1 - t;
    return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}

}  // namespace

// Turns the fraction of time passed between two keys into the fraction of the value change to
// apply.
float Curve::apply(float f) const {
    // Progress 0 holds the key's own value until the next key takes over.
    if (kind == Stepped) return 0;
    // Linear passes f through unchanged. A Bezier curve is pinned to exactly 0 and 1 at its ends,
    // so key values are met without rounding error from the search.
    if (kind == Linear || f <= 0 || f >= 1) return kind == Linear ? f : (f <= 0 ? 0.f : 1.f);
    // x(t) is monotonic for control x values inside [0, 1]; find t by bisection.
    float x1 = std::clamp(cx1, 0.f, 1.f), x2 = std::clamp(cx2, 0.f, 1.f);
    float lo = 0, hi = 1, t = f;
    // Each round halves the interval around t. With x1 = 0, x2 = 1 and f = 0.25, t = 0.5 gives x =
    // 0.5, too large, so hi becomes 0.5; t = 0.25 gives x = 0.15625, too small, so lo becomes
    // 0.25. Forty rounds bound the work if the tolerance is not met.
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        float x = bezierAt(x1, x2, t);
        if (std::fabs(x - f) < 1e-7f) break;
        if (x < f)
            lo = t;
        else
            hi = t;
    }
    // The y control values are not clamped, so the result may leave 0..1 and the animated value
    // may overshoot its keys.
    return bezierAt(cy1, cy2, t);
}

namespace {

// Index of the last key with time <= t, or -1.
template <class K>
int keyIndex(const std::vector<K>& keys, float t) {
    // Binary search, so the keys must be sorted by time. For keys at 0, 0.5 and 1, t = 0.4 gives
    // 0, t = 0.5 gives 1 and a negative t gives -1. Of several keys at the same time the last one
    // wins.
    auto it = std::upper_bound(keys.begin(), keys.end(), t,
                               [](float v, const K& k) { return v < k.time; });
    return static_cast<int>(it - keys.begin()) - 1;
}

// Brings an angle into -180..180 by whole turns: 350 becomes -10 and -190 becomes 170. Both 180
// and -180 are left as they are.
float wrapDegrees(float d) {
    d = std::fmod(d, 360.f);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

// Values of a timeline at `t`; false before its first key.
bool sample(const std::vector<ValueKey>& keys, float t, int channels, bool angular, float* out) {
    // False leaves `out` untouched, and the caller then leaves the bone or slot as it is. Past
    // this test keyIndex cannot return -1, which the index casts below depend on.
    if (keys.empty() || t < keys.front().time) return false;
    int i = keyIndex(keys, t);
    const ValueKey& k = keys[static_cast<size_t>(i)];
    // From the last key on its value is held, and its curve is not used.
    if (static_cast<size_t>(i) + 1 >= keys.size()) {
        std::copy(k.values, k.values + channels, out);
        return true;
    }
    const ValueKey& n = keys[static_cast<size_t>(i) + 1];
    float span = n.time - k.time;
    // The key after i is later than t, so the span is positive for sorted keys and f lies in 0..1,
    // without reaching 1.
    float f = span > 0 ? (t - k.time) / span : 1.f;
    for (int ch = 0; ch < channels; ++ch) {
        float p = k.curves[ch].apply(f);
        float delta = n.values[ch] - k.values[ch];
        // Angles take the shorter way round. From 170 to -170 the difference -340 becomes 20, so
        // halfway on a linear curve the result is 180, not 0. The result itself is not wrapped.
        if (angular) delta = wrapDegrees(delta);
        out[ch] = k.values[ch] + delta * p;
    }
    return true;
}

}  // namespace

// Writes the clip's pose at `time` into the skeleton's local bone values and slots; world
// transforms must be updated afterwards. Time is used as given, without looping. Bone and colour
// values are set from the setup data or the keys and not added to the current pose, so applying
// the same time twice gives the same result. What has no timeline keeps its current value.
void SkeletonClip::apply(Skeleton& skeleton, float time, std::vector<int>& attachmentState) const {
    float v[4];
    for (const auto& tl : boneTimelines) {
        // A negative index turns into a huge size_t, which getBone answers with null like other
        // indices out of range.
        Bone* bone = skeleton.getBone(static_cast<size_t>(tl.bone));
        if (!bone) continue;
        const BoneData& bd = bone->getData();
        switch (tl.type) {
            case BoneTimeline::Rotate:
                // Rotation keys are relative to the setup pose: setup 30 with a key of 350 gives
                // 30 - 10 = 20 degrees.
                if (sample(tl.keys, time, 1, true, v))
                    bone->rotation = bd.rotation + wrapDegrees(v[0]);
                break;
            case BoneTimeline::Translate:
                if (sample(tl.keys, time, 2, false, v)) {
                    bone->x = bd.x + v[0];
                    bone->y = bd.y + v[1];
                }
                break;
            case BoneTimeline::Scale:
                if (sample(tl.keys, time, 2, false, v)) {
                    // Scale keys are factors on the setup scale, while the other bone timelines
                    // add to it: setup 2 with a key of 1.5 gives 3.
                    bone->scaleX = bd.scaleX * v[0];
                    bone->scaleY = bd.scaleY * v[1];
                }
                break;
            case BoneTimeline::Shear:
                if (sample(tl.keys, time, 2, false, v)) {
                    bone->shearX = bd.shearX + v[0];
                    bone->shearY = bd.shearY + v[1];
                }
                break;
        }
    }
    // Colour keys replace the slot's colour outright; the setup colour plays no part. A timeline
    // without alpha keeps the slot's current alpha, so a fade set elsewhere survives.
    for (const auto& tl : colorTimelines) {
        Slot* slot = skeleton.getSlot(static_cast<size_t>(tl.slot));
        if (!slot || !sample(tl.keys, time, tl.alpha ? 4 : 3, false, v)) continue;
        slot->color = Color4F(v[0], v[1], v[2], tl.alpha ? v[3] : slot->color.a);
    }
    // attachmentState remembers, per timeline, the key applied last. The start value -2 is one
    // that keyIndex cannot return, so the first call counts as a change. Just the size is
    // compared, so callers must keep a separate vector for each playing clip or empty it when the
    // clip changes.
    if (attachmentState.size() != attachmentTimelines.size())
        attachmentState.assign(attachmentTimelines.size(), -2);
    for (size_t k = 0; k < attachmentTimelines.size(); ++k) {
        const auto& tl = attachmentTimelines[k];
        int i = tl.keys.empty() ? -1 : keyIndex(tl.keys, time);
        // The slot is touched just when another key becomes current, so an attachment set by other
        // code in between stays until the next change. With keys at 0 and 0.5, times 0.1, 0.3 and
        // 0.6 apply key 0, nothing and key 1; going back to 0.1 applies key 0 again.
        if (i == attachmentState[k]) continue;
        attachmentState[k] = i;
        // Before the first key the slot is left alone, but the state is already recorded, so the
        // first key is noticed when time reaches it.
        if (i < 0) continue;
        Slot* slot = skeleton.getSlot(static_cast<size_t>(tl.slot));
        if (!slot) continue;
        const std::string& name = tl.keys[static_cast<size_t>(i)].name;
        // An empty key name hides the slot; so does a name that the lookup does not find.
        slot->setAttachment(name.empty() ? nullptr : skeleton.getAttachment(tl.slot, name));
    }
}

// --- skeleton data -------------------------------------------------------------------------
SkeletonData::~SkeletonData() {
    // Matches the retain in createFromJson; the atlas may be null.
    safeRelease(_atlas);
}

// Linear search by exact name, -1 when absent. read() calls it while the list is still being
// filled, so it then sees just the bones read so far.
int SkeletonData::findBone(const std::string& name) const {
    for (const auto& b : bones)
        if (b.name == name) return b.index;
    return -1;
}
int SkeletonData::findSlot(const std::string& name) const {
    for (const auto& s : slots)
        if (s.name == name) return s.index;
    return -1;
}
// Returns the position in `events`, which is what EventKey::event stores. With duplicate names the
// first definition is found.
int SkeletonData::findEvent(const std::string& name) const {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].name == name) return static_cast<int>(i);
    return -1;
}
Skin* SkeletonData::findSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->getName() == name) return s.get();
    return nullptr;
}
// The clip stays owned by this data, so the pointer must not outlive it.
SkeletonClip* SkeletonData::findAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

// Reads the file and passes its text to createFromJson. Null for an empty name, an unreadable file
// or malformed content.
SkeletonData* SkeletonData::createFromFile(const std::string& jsonPath, Atlas* atlas, float scale) {
    std::string json;
    if (jsonPath.empty()) log("skeleton: no file name given");
    if (jsonPath.empty() || !FileUtils::getInstance()->readFile(jsonPath, json, "skeleton"))
        return nullptr;
    // The path doubles as the name in log lines. A file that was read but rejected is reported as
    // missing as well.
    SkeletonData* data = createFromJson(json, atlas, scale, jsonPath);
    if (!data) AssetAudit::reportMissing("skeleton", jsonPath);
    return data;
}

// Builds the data from JSON text. The atlas may be null: attachments are then still created, but
// without regions. The result is autoreleased.
SkeletonData* SkeletonData::createFromJson(const std::string& json, Atlas* atlas, float scale,
                                           const std::string& debugName) {
    // Written as a negated comparison so that NaN is caught too; infinity needs the second test.
    // readValueKeys later divides by the scale, so it must not be zero.
    if (!(scale > 0) || !std::isfinite(scale)) {
        log("skeleton %s: load scale %g is not positive; using 1", debugName.c_str(),
            static_cast<double>(scale));
        scale = 1;
    }
    auto* data = new SkeletonData();
    data->_path = debugName;
    data->_scale = scale;
    data->_atlas = atlas;
    // Retained before reading, because the destructor releases the atlas on the failure path as
    // well.
    safeRetain(atlas);
    if (!data->read(json, debugName)) {
        // The object has not been autoreleased yet and nobody else holds it, so it can be deleted
        // directly; partly read content goes with it.
        delete data;
        return nullptr;
    }
    data->autorelease();
    return data;
}

// --- reader helpers ------------------------------------------------------------------------

namespace {

using JValue = rapidjson::Value;

// Reading context: the file name for log lines, the load scale, and the once-only notes.
struct Ctx {
    // Keeps the pointer, not a copy, so the name's string must outlive the context. In read() it
    // is the debugName argument.
    Ctx(const char* w, float s) : who(w), scale(s) {}
    const char* who;
    float scale;
    int major = 3;  // format generation of the file; 4 and later write curves in value units
    std::set<std::string> noted;

    void noteOnce(const std::string& what) {
        // The full message text is the key: a field that is wrong in fifty bones gives one line,
        // while a message naming another field is logged separately.
        if (noted.insert(what).second) log("skeleton %s: %s", who, what.c_str());
    }
};

// Null for an absent key and also when `obj` is not an object. The readers below can therefore be
// called on a value of another type and give their defaults.
const JValue* member(const JValue& obj, const char* key) {
    if (!obj.IsObject()) return nullptr;
    auto it = obj.FindMember(key);
    return it == obj.MemberEnd() ? nullptr : &it->value;
}

// Whether a number of the file fits the float (and int) fields it goes into.
bool inRange(double d) {
    // The limit of 1e9 lies below the largest 32-bit int, 2147483647, so the conversion in inum
    // cannot overflow.
    return std::isfinite(d) && std::fabs(d) <= 1e9;
}

// Absent and null fields take the default silently; a wrong type or an excessive value takes it
// with a note. Loading goes on in both cases.
float num(Ctx& c, const JValue& obj, const char* key, float def) {
    const JValue* v = member(obj, key);
    if (!v || v->IsNull()) return def;
    if (!v->IsNumber()) {
        c.noteOnce(std::string("field '") + key + "' is not a number; default used");
        return def;
    }
    double d = v->GetDouble();
    if (!inRange(d)) {
        c.noteOnce(std::string("field '") + key + "' is out of range; default used");
        return def;
    }
    return static_cast<float>(d);
}

int inum(Ctx& c, const JValue& obj, const char* key, int def) {
    const JValue* v = member(obj, key);
    if (!v || v->IsNull()) return def;
    if (v->IsInt()) return v->GetInt();
    if (v->IsNumber()) {
        // Fractions are cut towards zero, so 3.7 becomes 3 and 2.0 becomes 2. A value such as 3e9
        // fits neither path and gives the default with a note.
        double d = v->GetDouble();
        if (inRange(d)) return static_cast<int>(d);
    }
    c.noteOnce(std::string("field '") + key + "' is not an integer; default used");
    return def;
}

std::string str(Ctx& c, const JValue& obj, const char* key, const std::string& def) {
    const JValue* v = member(obj, key);
    if (!v || v->IsNull()) return def;
    if (!v->IsString()) {
        c.noteOnce(std::string("field '") + key + "' is not a string; default used");
        return def;
    }
    // Built with the explicit length, so a zero character inside the JSON string does not cut it
    // short.
    return std::string(v->GetString(), v->GetStringLength());
}

// Value of the two hex digits at `at`, or -1 when either is not one: "7f" gives 7 * 16 + 15 = 127.
// Both positions must lie inside the string, which the length check in color() ensures.
int hexByte(const std::string& s, size_t at) {
    auto hex = [](char ch) -> int {
        if (ch >= '0' && ch <= '9') return ch - '0';
        if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
        if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
        return -1;
    };
    int h = hex(s[at]), l = hex(s[at + 1]);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

// "rrggbbaa" or "rrggbb"; a bad value is logged and gives `def`.
Color4F color(Ctx& c, const JValue& obj, const char* key, const Color4F& def) {
    const JValue* v = member(obj, key);
    if (!v || v->IsNull()) return def;
    // A value that is not a string becomes empty here and is then rejected by the length test.
    std::string s = v->IsString() ? v->GetString() : "";
    if (s.size() != 8 && s.size() != 6) {
        c.noteOnce(std::string("colour '") + key + "' is not rrggbbaa; default used");
        return def;
    }
    int ch[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < s.size() / 2; ++i) {
        ch[i] = hexByte(s, i * 2);
        if (ch[i] < 0) {
            c.noteOnce(std::string("colour '") + key + "' is not rrggbbaa; default used");
            return def;
        }
    }
    // Six digits leave alpha to the default: "ff8000" gives 1, 128 / 255 (about 0.5), 0 and def.a.
    return Color4F(ch[0] / 255.f, ch[1] / 255.f, ch[2] / 255.f,
                   s.size() == 8 ? ch[3] / 255.f : def.a);
}

// Reads the easing of `key` towards `next` (null for the last key) for `channels` values.
// Accepted: "stepped"/"linear"; [cx1, cy1, cx2, cy2] (one curve for every channel, or four
// numbers per channel); numeric "curve" with "c2", "c3", "c4". Files of the fourth format
// generation and later give control points in time and value units; they are normalised here.
void readCurve(Ctx& c, const JValue& obj, ValueKey& key, const ValueKey* next, int channels,
               const float* rawKey, const float* rawNext) {
    // Without a curve the key keeps the easing it was constructed with.
    const JValue* v = member(obj, "curve");
    if (!v || v->IsNull()) return;
    auto setAll = [&](Curve cv) {
        for (int ch = 0; ch < 4; ++ch)
            key.curves[ch] = cv;
    };
    // "linear" needs no work, and an unknown word is treated the same after a note.
    if (v->IsString()) {
        std::string s = v->GetString();
        if (s == "stepped") {
            Curve cv;
            cv.kind = Curve::Stepped;
            setAll(cv);
        } else if (s != "linear") {
            c.noteOnce("unknown curve '" + s + "'; linear used");
        }
        return;
    }
    auto normalise = [&](float cx1, float cy1, float cx2, float cy2, int ch) {
        Curve cv;
        cv.kind = Curve::Bezier;
        // Turns control points into fractions of the step between the two keys, which is what
        // Curve::apply expects. Keys at times 1 and 3 with values 10 and 30 turn (1.5, 10, 2.5,
        // 30) into (0.25, 0, 0.75, 1). The last key has no step to measure against and stores the
        // numbers as they are; sample() does not use its curve.
        if (c.major >= 4 && next) {
            float t0 = key.time, t1 = next->time;
            float v0 = rawKey[ch], v1 = rawNext[ch];
            float dt = t1 - t0, dv = v1 - v0;
            // Keys at the same time have no span to divide by, so the control times fall back to
            // the ends 0 and 1.
            cv.cx1 = dt > 0 ? (cx1 - t0) / dt : 0;
            cv.cx2 = dt > 0 ? (cx2 - t0) / dt : 1;
            // When the value does not change, its fraction has no meaning and the time fraction is
            // used. The animated result is constant in either case.
            cv.cy1 = dv != 0 ? (cy1 - v0) / dv : cv.cx1;
            cv.cy2 = dv != 0 ? (cy2 - v0) / dv : cv.cx2;
        } else {
            cv.cx1 = cx1, cv.cy1 = cy1, cv.cx2 = cx2, cv.cy2 = cy2;
        }
        return cv;
    };
    // The first number sits in "curve" itself and absent ones have defaults: {"curve": 0.25, "c3":
    // 0.75} reads as (0.25, 0, 0.75, 1). The same four numbers serve all channels.
    if (v->IsNumber()) {
        float cx1 = num(c, obj, "curve", 0);
        float cy1 = num(c, obj, "c2", 0), cx2 = num(c, obj, "c3", 1), cy2 = num(c, obj, "c4", 1);
        for (int ch = 0; ch < channels; ++ch)
            key.curves[ch] = normalise(cx1, cy1, cx2, cy2, ch);
        return;
    }
    if (v->IsArray()) {
        auto arr = v->GetArray();
        size_t n = arr.Size();
        bool numbers = n > 0;
        for (auto& e : arr)
            numbers = numbers && e.IsNumber() && inRange(e.GetDouble());
        // One group of four is shared by the channels, otherwise there must be exactly four
        // numbers for each. Other lengths fall through to the note at the end.
        if (numbers && (n == 4 || n == 4 * static_cast<size_t>(channels))) {
            for (int ch = 0; ch < channels; ++ch) {
                // With eight numbers for x and y, channel 0 reads from index 0 and channel 1 from
                // index 4. A shared group starts at 0 for both, but is normalised against each
                // channel's own values.
                size_t b = n == 4 ? 0 : static_cast<size_t>(ch) * 4;
                key.curves[ch] = normalise(static_cast<float>(arr[b].GetDouble()),
                                           static_cast<float>(arr[b + 1].GetDouble()),
                                           static_cast<float>(arr[b + 2].GetDouble()),
                                           static_cast<float>(arr[b + 3].GetDouble()), ch);
            }
            return;
        }
    }
    c.noteOnce("malformed curve; linear used");
}

// Reads a value timeline. `fields` names the values of each key (with their defaults and
// whether the load scale applies), `conv` converts colours.
struct Field {
    const char* name;
    // Second spelling, tried when `name` is absent from the key; null when there is none.
    const char* alt;
    float def;
    bool scaled;
};

// With a colour key the values come from that one field and `fields` is ignored; otherwise there
// is one channel per field. Returns true just when `out` holds a key, so callers may use
// keys.back() after a true result.
bool readValueKeys(Ctx& c, const JValue& arr, const char* what, const std::vector<Field>& fields,
                   const char* colorKey, bool colorAlpha, std::vector<ValueKey>& out) {
    if (!arr.IsArray()) {
        c.noteOnce(std::string(what) + " timeline is not an array; skipped");
        return false;
    }
    // At most four channels fit the value and curve arrays, so a field list must not be longer
    // than that.
    int channels = colorKey ? (colorAlpha ? 4 : 3) : static_cast<int>(fields.size());
    // The JSON object of each accepted key, parallel to `out`. Easing can be read only after
    // sorting, when the following key is known, so the objects must stay reachable until then.
    std::vector<const JValue*> objs;
    for (auto& k : arr.GetArray()) {
        if (!k.IsObject()) {
            c.noteOnce(std::string(what) + " key is not an object; skipped");
            continue;
        }
        ValueKey key;
        // Negative times are moved to 0, so no key lies before the start of the clip.
        key.time = std::max(0.f, num(c, k, "time", 0));
        if (colorKey) {
            Color4F col = color(c, k, colorKey, Color4F::WHITE);
            key.values[0] = col.r, key.values[1] = col.g, key.values[2] = col.b,
            key.values[3] = col.a;
        } else {
            for (size_t f = 0; f < fields.size(); ++f) {
                const Field& fd = fields[f];
                float v = fd.def;
                // The first spelling counts as soon as it is present, even if its value is
                // unusable; it then gives the default and `alt` is not consulted.
                if (member(k, fd.name))
                    v = num(c, k, fd.name, fd.def);
                else if (fd.alt)
                    v = num(c, k, fd.alt, fd.def);
                // Lengths follow the load scale; angles and factors do not.
                key.values[f] = fd.scaled ? v * c.scale : v;
            }
        }
        out.push_back(key);
        objs.push_back(&k);
    }
    // Keys are written in time order; keep that order for equal times.
    std::vector<size_t> order(out.size());
    // Sorting positions instead of keys lets both lists be rearranged the same way. Times 0.5, 0,
    // 0.5 give the order 1, 0, 2.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return out[a].time < out[b].time; });
    std::vector<ValueKey> sorted;
    std::vector<const JValue*> sortedObjs;
    for (size_t i : order) {
        sorted.push_back(out[i]);
        sortedObjs.push_back(objs[i]);
    }
    out.swap(sorted);
    // Runs over the sorted keys, because the easing of a key depends on the one that follows it in
    // time.
    for (size_t i = 0; i < out.size(); ++i) {
        const ValueKey* next = i + 1 < out.size() ? &out[i + 1] : nullptr;
        // Curves in value units refer to the file's values, before scaling.
        float raw[4], rawNext[4];
        for (int ch = 0; ch < channels; ++ch) {
            bool scaled = !colorKey && fields[static_cast<size_t>(ch)].scaled;
            // At load scale 2 a file value of 10 is stored as 20 and turned back into 10 here, so
            // it can be compared with control points written in the file's units.
            raw[ch] = scaled ? out[i].values[ch] / c.scale : out[i].values[ch];
            rawNext[ch] = next ? (scaled ? next->values[ch] / c.scale : next->values[ch]) : 0;
        }
        readCurve(c, *sortedObjs[i], out[i], next, channels, raw, rawNext);
    }
    // A timeline that lost all its keys is reported as unusable, and the callers drop it.
    return !out.empty();
}

// The clip lasts until the latest key of its timelines and events.
void growDuration(SkeletonClip& a, float t) {
    a.duration = std::max(a.duration, t);
}

}  // namespace

// --- reader --------------------------------------------------------------------------------

bool SkeletonData::read(const std::string& json, const std::string& debugName) {
    // Sections are read in the order of their references: slots name bones, skins name slots,
    // animations name bones, slots and events. A false return leaves partly filled lists behind,
    // which createFromJson discards with the object.
    Ctx c(debugName.c_str(), _scale);
    rapidjson::Document doc;
    // Iterative parsing: deeply nested input cannot exhaust the stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
    if (doc.HasParseError()) {
        log("skeleton %s: JSON error at offset %zu: %s", c.who, doc.GetErrorOffset(),
            rapidjson::GetParseError_En(doc.GetParseError()));
        return false;
    }
    if (!doc.IsObject()) {
        log("skeleton %s: the document is not an object", c.who);
        return false;
    }

    // The leading digits of the version decide how curves are read: "4.1" gives 4. Without a
    // version that starts with a digit the generation stays 3. The cap at 999 keeps the conversion
    // to int in range.
    if (const JValue* head = member(doc, "skeleton")) {
        std::string version = str(c, *head, "spine", "");
        if (!version.empty() && version[0] >= '0' && version[0] <= '9')
            c.major = static_cast<int>(std::min(std::strtol(version.c_str(), nullptr, 10), 999L));
        width = num(c, *head, "width", 0) * _scale;
        height = num(c, *head, "height", 0) * _scale;
    }

    // Bones: parents come before their children.
    const JValue* jb = member(doc, "bones");
    // Bones are required; the other sections may be absent.
    if (!jb || !jb->IsArray()) {
        log("skeleton %s: no bones array", c.who);
        return false;
    }
    for (auto& b : jb->GetArray()) {
        BoneData bd;
        // Read before the object test, which works because a value of another type yields the
        // default name, an empty one.
        bd.name = str(c, b, "name", "");
        if (!b.IsObject() || bd.name.empty()) {
            log("skeleton %s: bone %zu has no name", c.who, bones.size());
            return false;
        }
        // Names must be unique, since slots, parents and timelines refer to bones by name and a
        // lookup would find just the first.
        if (findBone(bd.name) >= 0) {
            log("skeleton %s: bone %s defined twice", c.who, bd.name.c_str());
            return false;
        }
        bd.index = static_cast<int>(bones.size());
        std::string parent = str(c, b, "parent", "");
        if (!parent.empty()) {
            // The search covers just the bones already read, so a parent's index is smaller than
            // its child's. A bone cannot be its own ancestor, and one pass in list order meets
            // parents before children.
            bd.parent = findBone(parent);
            if (bd.parent < 0) {
                log("skeleton %s: parent %s of bone %s not defined before it", c.who,
                    parent.c_str(), bd.name.c_str());
                return false;
            }
        } else if (!bones.empty()) {
            // A single root at index 0 is what Skeleton::getRootBone relies on when it returns the
            // front of the list.
            log("skeleton %s: bone %s has no parent; only the first bone may be a root", c.who,
                bd.name.c_str());
            return false;
        }
        // The load scale applies to length and position. Rotation, shear and the scale factors
        // have no length unit and stay as written.
        bd.length = num(c, b, "length", 0) * _scale;
        bd.x = num(c, b, "x", 0) * _scale;
        bd.y = num(c, b, "y", 0) * _scale;
        bd.rotation = num(c, b, "rotation", 0);
        bd.scaleX = num(c, b, "scaleX", 1);
        bd.scaleY = num(c, b, "scaleY", 1);
        bd.shearX = num(c, b, "shearX", 0);
        bd.shearY = num(c, b, "shearY", 0);
        std::string transform = str(c, b, "transform", "normal");
        const JValue* ir = member(b, "inheritRotation");
        const JValue* is = member(b, "inheritScale");
        if (transform != "normal" || (ir && ir->IsFalse()) || (is && is->IsFalse()))
            c.noteOnce(
                "bone inheritance modes other than normal are not supported; "
                "bones inherit the full parent transform (first: " +
                bd.name + ")");
        bones.push_back(bd);
    }

    if (const JValue* js = member(doc, "slots")) {
        if (!js->IsArray()) {
            log("skeleton %s: slots is not an array", c.who);
            return false;
        }
        for (auto& s : js->GetArray()) {
            SlotData sd;
            sd.name = str(c, s, "name", "");
            if (!s.IsObject() || sd.name.empty()) {
                log("skeleton %s: slot %zu has no name", c.who, slots.size());
                return false;
            }
            if (findSlot(sd.name) >= 0) {
                log("skeleton %s: slot %s defined twice", c.who, sd.name.c_str());
                return false;
            }
            std::string bone = str(c, s, "bone", "");
            sd.bone = findBone(bone);
            // A missing "bone" field ends up here too, as no bone has an empty name. A slot needs
            // a bone to be placed, so loading fails instead of skipping it, which would also shift
            // the slots after it.
            if (sd.bone < 0) {
                log("skeleton %s: slot %s: bone '%s' not found", c.who, sd.name.c_str(),
                    bone.c_str());
                return false;
            }
            sd.index = static_cast<int>(slots.size());
            sd.color = color(c, s, "color", Color4F::WHITE);
            sd.attachmentName = str(c, s, "attachment", "");
            std::string blend = str(c, s, "blend", "normal");
            if (blend != "normal") c.noteOnce("slot blend '" + blend + "' drawn as normal");
            slots.push_back(sd);
        }
    }

    // Skins: {"default": {slot: {name: {...}}}} or [{"name": "default", "attachments": {...}}].
    auto readSkin = [&](const std::string& skinName, const JValue& slotsObj) -> bool {
        // A skin that is not an object fails the whole load; unknown slots and unusable entries
        // inside a skin are just skipped.
        if (!slotsObj.IsObject()) {
            log("skeleton %s: skin %s is not an object", c.who, skinName.c_str());
            return false;
        }
        auto skin = std::make_unique<Skin>(skinName);
        for (auto& sm : slotsObj.GetObject()) {
            std::string slotName = sm.name.GetString();
            int slotIndex = findSlot(slotName);
            if (slotIndex < 0) {
                log("skeleton %s: skin %s: slot %s not found; skipped", c.who, skinName.c_str(),
                    slotName.c_str());
                continue;
            }
            if (!sm.value.IsObject()) {
                c.noteOnce("skin entry of slot " + slotName + " is not an object; skipped");
                continue;
            }
            for (auto& am : sm.value.GetObject()) {
                std::string attName = am.name.GetString();
                const JValue& a = am.value;
                if (!a.IsObject()) {
                    c.noteOnce("attachment " + attName + " is not an object; skipped");
                    continue;
                }
                std::string type = str(c, a, "type", "region");
                if (type != "region") {
                    c.noteOnce("'" + type +
                               "' attachments are not supported and are skipped (first: " +
                               slotName + "/" + attName + ")");
                    continue;
                }
                // Created with one reference, which is released once the skin holds its own.
                auto* ra = new RegionAttachment(attName);
                // The region is looked up by "path", then "name", then the attachment's own key.
                // An entry "hand" with "name": "arms/hand" uses region arms/hand but is still
                // found as "hand" in the skin.
                ra->path = str(c, a, "path", str(c, a, "name", attName));
                ra->x = num(c, a, "x", 0) * _scale;
                ra->y = num(c, a, "y", 0) * _scale;
                ra->scaleX = num(c, a, "scaleX", 1);
                ra->scaleY = num(c, a, "scaleY", 1);
                ra->rotation = num(c, a, "rotation", 0);
                ra->width = num(c, a, "width", 32) * _scale;
                ra->height = num(c, a, "height", 32) * _scale;
                ra->color = color(c, a, "color", Color4F::WHITE);
                // A missing region does not fail the load. The attachment stays in the skin, so
                // slots and timelines still find it by name, with a null texture and corners made
                // from its own width and height.
                AtlasRegion* region = _atlas ? _atlas->findRegion(ra->path) : nullptr;
                if (region) {
                    ra->setRegion(region);
                } else {
                    log("skeleton %s: region %s not in the atlas; attachment %s draws nothing",
                        c.who, ra->path.c_str(), attName.c_str());
                    AssetAudit::reportMissing(
                        "frame", (_atlas ? _atlas->getPath() : std::string("?")) + ":" + ra->path);
                }
                // Must follow both the placement fields and setRegion, because the corners are
                // computed from them together.
                ra->updateOffset();
                skin->setAttachment(slotIndex, attName, ra);
                ra->release();
            }
        }
        // Points at the skin object, not at the list element, so it stays valid when ownership
        // moves into the list and when the list grows.
        if (skinName == "default") defaultSkin = skin.get();
        skins.push_back(std::move(skin));
        return true;
    };
    if (const JValue* jskins = member(doc, "skins")) {
        if (jskins->IsObject()) {
            for (auto& m : jskins->GetObject())
                if (!readSkin(m.name.GetString(), m.value)) return false;
        } else if (jskins->IsArray()) {
            for (auto& s : jskins->GetArray()) {
                std::string name = str(c, s, "name", "");
                if (!s.IsObject() || name.empty()) {
                    log("skeleton %s: skin without a name", c.who);
                    return false;
                }
                const JValue* atts = member(s, "attachments");
                if (!atts) {
                    // A skin without attachments is still created, so that it can be found by
                    // name.
                    JValue empty(rapidjson::kObjectType);
                    if (!readSkin(name, empty)) return false;
                } else if (!readSkin(name, *atts)) {
                    return false;
                }
            }
        } else {
            log("skeleton %s: skins is neither an object nor an array", c.who);
            return false;
        }
    }
    // Guarantees a default skin, which the check below uses without testing for null.
    if (!defaultSkin) {
        skins.push_back(std::make_unique<Skin>("default"));
        defaultSkin = skins.back().get();
    }
    // A setup attachment that cannot be found is just logged; the skeleton still loads.
    for (const auto& sd : slots)
        if (!sd.attachmentName.empty() && !defaultSkin->getAttachment(sd.index, sd.attachmentName))
            log("skeleton %s: setup attachment %s of slot %s not in the default skin", c.who,
                sd.attachmentName.c_str(), sd.name.c_str());

    if (const JValue* je = member(doc, "events")) {
        if (je->IsObject()) {
            for (auto& m : je->GetObject()) {
                EventData ed;
                ed.name = m.name.GetString();
                // The definition's values are the defaults for the event's keys in animations;
                // missing ones are 0, 0 and an empty string.
                ed.intValue = inum(c, m.value, "int", 0);
                ed.floatValue = num(c, m.value, "float", 0);
                ed.stringValue = str(c, m.value, "string", "");
                events.push_back(ed);
            }
        } else {
            c.noteOnce("events is not an object; skipped");
        }
    }

    if (const JValue* ja = member(doc, "animations")) {
        if (!ja->IsObject()) {
            log("skeleton %s: animations is not an object", c.who);
            return false;
        }
        // Inside an animation, unusable parts, timelines and keys are skipped with a log line, and
        // the rest of the clip is kept.
        for (auto& am : ja->GetObject()) {
            auto anim = std::make_unique<SkeletonClip>();
            anim->name = am.name.GetString();
            const JValue& a = am.value;
            if (!a.IsObject()) {
                c.noteOnce("animation " + anim->name + " is not an object; skipped");
                continue;
            }
            for (auto& part : a.GetObject()) {
                std::string kind = part.name.GetString();
                const JValue& pv = part.value;
                if (kind == "bones") {
                    if (!pv.IsObject()) {
                        c.noteOnce("bones of animation " + anim->name + " is not an object");
                        continue;
                    }
                    for (auto& bm : pv.GetObject()) {
                        int bone = findBone(bm.name.GetString());
                        if (bone < 0 || !bm.value.IsObject()) {
                            log("skeleton %s: animation %s: bone %s not found; skipped", c.who,
                                anim->name.c_str(), bm.name.GetString());
                            continue;
                        }
                        for (auto& tm : bm.value.GetObject()) {
                            std::string type = tm.name.GetString();
                            BoneTimeline tl;
                            tl.bone = bone;
                            std::vector<Field> fields;
                            // The field defaults are the values that leave the setup pose
                            // unchanged in SkeletonClip::apply: 0 where the key is added and 1
                            // where it multiplies. Translation alone follows the load scale.
                            if (type == "rotate") {
                                tl.type = BoneTimeline::Rotate;
                                fields = {{"angle", "value", 0, false}};
                            } else if (type == "translate") {
                                tl.type = BoneTimeline::Translate;
                                fields = {{"x", nullptr, 0, true}, {"y", nullptr, 0, true}};
                            } else if (type == "scale") {
                                tl.type = BoneTimeline::Scale;
                                fields = {{"x", nullptr, 1, false}, {"y", nullptr, 1, false}};
                            } else if (type == "shear") {
                                tl.type = BoneTimeline::Shear;
                                fields = {{"x", nullptr, 0, false}, {"y", nullptr, 0, false}};
                            } else {
                                c.noteOnce("bone timeline '" + type + "' not supported; skipped");
                                continue;
                            }
                            if (readValueKeys(c, tm.value, type.c_str(), fields, nullptr, true,
                                              tl.keys)) {
                                // Keys are sorted, so the last one is the latest. This has to be
                                // read before the timeline is moved into the clip.
                                growDuration(*anim, tl.keys.back().time);
                                anim->boneTimelines.push_back(std::move(tl));
                            }
                        }
                    }
                } else if (kind == "slots") {
                    if (!pv.IsObject()) {
                        c.noteOnce("slots of animation " + anim->name + " is not an object");
                        continue;
                    }
                    for (auto& sm : pv.GetObject()) {
                        int slot = findSlot(sm.name.GetString());
                        if (slot < 0 || !sm.value.IsObject()) {
                            log("skeleton %s: animation %s: slot %s not found; skipped", c.who,
                                anim->name.c_str(), sm.name.GetString());
                            continue;
                        }
                        for (auto& tm : sm.value.GetObject()) {
                            std::string type = tm.name.GetString();
                            // Attachment keys carry a name and switch at once, with no values to
                            // interpolate, so they are read here without readValueKeys.
                            if (type == "attachment") {
                                AttachmentTimeline tl;
                                tl.slot = slot;
                                if (!tm.value.IsArray()) {
                                    c.noteOnce("attachment timeline is not an array; skipped");
                                    continue;
                                }
                                for (auto& k : tm.value.GetArray()) {
                                    if (!k.IsObject()) continue;
                                    AttachmentKey key;
                                    key.time = std::max(0.f, num(c, k, "time", 0));
                                    // A missing or null name becomes empty, which hides the slot
                                    // when the key is applied.
                                    key.name = str(c, k, "name", "");
                                    tl.keys.push_back(key);
                                }
                                // keyIndex needs time order. The stable sort keeps file order for
                                // equal times, so the later entry is the one that takes effect.
                                std::stable_sort(
                                    tl.keys.begin(), tl.keys.end(),
                                    [](const AttachmentKey& x, const AttachmentKey& y) {
                                        return x.time < y.time;
                                    });
                                if (tl.keys.empty()) continue;
                                growDuration(*anim, tl.keys.back().time);
                                anim->attachmentTimelines.push_back(std::move(tl));
                            } else if (type == "color" || type == "rgba" || type == "rgb") {
                                ColorTimeline tl;
                                tl.slot = slot;
                                // "rgb" keys animate three channels and leave the slot's alpha
                                // alone; the other two spellings include it. All three read the
                                // field "color".
                                tl.alpha = type != "rgb";
                                if (readValueKeys(c, tm.value, type.c_str(), {}, "color", tl.alpha,
                                                  tl.keys)) {
                                    growDuration(*anim, tl.keys.back().time);
                                    anim->colorTimelines.push_back(std::move(tl));
                                }
                            } else {
                                c.noteOnce("slot timeline '" + type + "' not supported; skipped");
                            }
                        }
                    }
                } else if (kind == "events") {
                    if (!pv.IsArray()) {
                        c.noteOnce("events of animation " + anim->name + " is not an array");
                        continue;
                    }
                    for (auto& k : pv.GetArray()) {
                        std::string name = str(c, k, "name", "");
                        int ev = findEvent(name);
                        if (!k.IsObject() || ev < 0) {
                            log("skeleton %s: animation %s: event '%s' not defined; skipped", c.who,
                                anim->name.c_str(), name.c_str());
                            continue;
                        }
                        // Each value the key does not give comes from the event's definition: with
                        // a defined int of 5, a key that sets just "float" still carries 5.
                        const EventData& ed = events[static_cast<size_t>(ev)];
                        EventKey key;
                        key.time = std::max(0.f, num(c, k, "time", 0));
                        key.event = ev;
                        key.intValue = inum(c, k, "int", ed.intValue);
                        key.floatValue = num(c, k, "float", ed.floatValue);
                        key.stringValue = str(c, k, "string", ed.stringValue);
                        anim->events.push_back(key);
                        // An event after the last pose key lengthens the clip, so that its time
                        // lies within the duration.
                        growDuration(*anim, key.time);
                    }
                    // Events at the same time keep the order of the file.
                    std::stable_sort(
                        anim->events.begin(), anim->events.end(),
                        [](const EventKey& x, const EventKey& y) { return x.time < y.time; });
                } else {
                    c.noteOnce("animation part '" + kind + "' not supported; skipped");
                }
            }
            // When a name occurs twice the first clip is kept and the later one is dropped without
            // a log line.
            if (findAnimation(anim->name)) continue;
            animations.push_back(std::move(anim));
        }
    }
    // Success means the structure is sound; skipped parts have been logged, and the data may hold
    // no slots or animations at all.
    return true;
}

}  // namespace pn
