/*
 * Holds the live pose of a skeleton built from shared data. Bones carry local values that
 * updateWorldTransform() turns into world matrices, parent before child, and slots tie an
 * attachment and a color to a bone. Changing a local value has no effect on the world matrices
 * until that call is made. Slots count references on their attachments, and the skeleton holds one
 * on its data for as long as it lives.
 */
#include "skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"

namespace pn {

namespace {
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
}

// --- bones ---------------------------------------------------------------------------------
void Bone::setToSetupPose() {
    x = _data.x;
    y = _data.y;
    rotation = _data.rotation;
    scaleX = _data.scaleX;
    scaleY = _data.scaleY;
    shearX = _data.shearX;
    shearY = _data.shearY;
}

// The parent's world values must already be up to date, as they are read here without being
// recomputed.
void Bone::updateWorldTransform() {
    // The local x axis points along rotation + shearX, the y axis along rotation + 90 + shearY
    // (counter-clockwise, y up); each is scaled by its own factor.
    double rx = (rotation + shearX) * kDegToRad;
    double ry = (rotation + 90.0 + shearY) * kDegToRad;
    float la = static_cast<float>(std::cos(rx)) * scaleX;
    float lc = static_cast<float>(std::sin(rx)) * scaleX;
    float lb = static_cast<float>(std::cos(ry)) * scaleY;
    float ld = static_cast<float>(std::sin(ry)) * scaleY;
    if (!_parent) {
        // (a, c) is the x axis and (b, d) the y axis in world space. A rotation of 90 with scale 1
        // gives (0, 1) and (-1, 0).
        a = la, b = lb, c = lc, d = ld;
        worldX = x;
        worldY = y;
        return;
    }
    const Bone& p = *_parent;
    // The parent's matrix carries the local offset into the world: under a parent at (10, 0)
    // turned by 90, a child at (5, 0) lands on (10, 5).
    worldX = p.a * x + p.b * y + p.worldX;
    worldY = p.c * x + p.d * y + p.worldY;
    a = p.a * la + p.b * lc;
    b = p.a * lb + p.b * ld;
    c = p.c * la + p.d * lc;
    d = p.c * lb + p.d * ld;
}

// The angle of the world x axis in degrees. atan2 folds it into -180..180, so a rotation of 270
// reads as -90.
float Bone::getWorldRotationX() const {
    return static_cast<float>(std::atan2(c, a) / kDegToRad);
}
// The length of the world x axis, which is never negative: a scale of -2 reads as 2.
float Bone::getWorldScaleX() const {
    return std::sqrt(a * a + c * c);
}
float Bone::getWorldScaleY() const {
    return std::sqrt(b * b + d * d);
}

// --- slots ---------------------------------------------------------------------------------
Slot::Slot(const SlotData& data, Bone* bone, Skeleton* skeleton)
    : _data(data), _bone(bone), _skeleton(skeleton) {}

Slot::~Slot() {
    safeRelease(_attachment);
}

void Slot::setAttachment(Attachment* attachment) {
    if (attachment == _attachment) return;
    // Retain comes before release, so the new attachment stays alive even if letting go of the old
    // one would drop its last other reference. A null pointer empties the slot.
    safeRetain(attachment);
    safeRelease(_attachment);
    _attachment = attachment;
}

// An empty setup name clears the slot, and so does a name whose lookup returns null.
void Slot::setToSetupPose() {
    color = _data.color;
    setAttachment(_data.attachmentName.empty()
                      ? nullptr
                      : _skeleton->getAttachment(_data.index, _data.attachmentName));
}

// --- skeleton ------------------------------------------------------------------------------
Skeleton::Skeleton(SkeletonData* data) : _data(data) {
    _data->retain();
    for (const auto& bd : _data->bones) {
        // A parent is fetched by index from the bones built so far, so the data must list it
        // before its children; a negative index marks a root. Each bone is allocated on its own,
        // so these pointers survive growth of the vector.
        Bone* parent = bd.parent >= 0 ? _bones[static_cast<size_t>(bd.parent)].get() : nullptr;
        _bones.push_back(std::make_unique<Bone>(bd, parent));
    }
    for (const auto& sd : _data->slots) {
        _slots.push_back(
            std::make_unique<Slot>(sd, _bones[static_cast<size_t>(sd.bone)].get(), this));
        _drawOrder.push_back(_slots.back().get());
    }
    // Needs all slots to exist, and must precede the world transforms, which are computed from the
    // local values it sets.
    setToSetupPose();
    updateWorldTransform();
}

Skeleton::~Skeleton() {
    // Holds raw pointers into _slots, so it is emptied first.
    _drawOrder.clear();
    _slots.clear();  // slots release their attachments before the data goes
    _bones.clear();
    _data->release();
}

// Searches in order and returns the first bone of that name, or null.
Bone* Skeleton::findBone(const std::string& name) const {
    for (const auto& b : _bones)
        if (b->getName() == name) return b.get();
    return nullptr;
}

Slot* Skeleton::findSlot(const std::string& name) const {
    for (const auto& s : _slots)
        if (s->getName() == name) return s.get();
    return nullptr;
}

void Skeleton::setToSetupPose() {
    setBonesToSetupPose();
    setSlotsToSetupPose();
}

void Skeleton::setBonesToSetupPose() {
    for (auto& b : _bones)
        b->setToSetupPose();
}

// Also puts the draw order back to the order of the slots in the data.
void Skeleton::setSlotsToSetupPose() {
    _drawOrder.clear();
    for (auto& s : _slots) {
        _drawOrder.push_back(s.get());
        s->setToSetupPose();
    }
}

// One pass is enough because parents stand before their children in _bones.
void Skeleton::updateWorldTransform() {
    for (auto& b : _bones)
        b->updateWorldTransform();
}

Attachment* Skeleton::getAttachment(int slotIndex, const std::string& name) const {
    return _data->defaultSkin ? _data->defaultSkin->getAttachment(slotIndex, name) : nullptr;
}

// An empty attachment name clears the slot and counts as success. An unknown slot or attachment is
// logged and returns false with the slot unchanged.
bool Skeleton::setAttachment(const std::string& slotName, const std::string& attachmentName) {
    Slot* slot = findSlot(slotName);
    if (!slot) {
        log("skeleton %s: no slot %s", _data->getPath().c_str(), slotName.c_str());
        return false;
    }
    if (attachmentName.empty()) {
        slot->setAttachment(nullptr);
        return true;
    }
    Attachment* a = getAttachment(slot->getData().index, attachmentName);
    if (!a) {
        log("skeleton %s: no attachment %s for slot %s", _data->getPath().c_str(),
            attachmentName.c_str(), slotName.c_str());
        return false;
    }
    slot->setAttachment(a);
    return true;
}

// Boxes the corners of the region attachments in the draw order; slots that are empty or hold
// another type are passed over.
bool Skeleton::getBounds(Rect& out) const {
    bool any = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Slot* slot : _drawOrder) {
        Attachment* a = slot->getAttachment();
        if (!a || a->getType() != AttachmentType::Region) continue;
        float v[8];
        static_cast<RegionAttachment*>(a)->computeWorldVertices(*slot->getBone(), v);
        for (int i = 0; i < 8; i += 2) {
            // The first corner seeds the limits. Starting from 0 would stretch the box to the
            // origin: corners from (10, 5) to (30, 25) must give position (10, 5) and size 20 by
            // 20.
            if (!any) {
                minX = maxX = v[i];
                minY = maxY = v[i + 1];
                any = true;
            }
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
    }
    // Without a region, `out` is still written, as the zero rectangle, and the result is false.
    out = any ? Rect(minX, minY, maxX - minX, maxY - minY) : Rect::ZERO;
    return any;
}

}  // namespace pn
