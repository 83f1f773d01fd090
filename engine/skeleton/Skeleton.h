// A posable instance of skeleton data: bones with local and world transforms, slots with their
// colour and current attachment, in draw order.
//
// Skeleton space is y up, the same as node space. Rotations in skeleton data are degrees,
// counter-clockwise positive (the file format's convention); a node's own rotation is clockwise
// positive, and the node transform is applied on top of skeleton space.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "skeleton/SkeletonData.h"

namespace pn {

class Skeleton;

class Bone {
  public:
    Bone(const BoneData& data, Bone* parent) : _data(data), _parent(parent) { setToSetupPose(); }
    const BoneData& getData() const { return _data; }
    const std::string& getName() const { return _data.name; }
    Bone* getParent() const { return _parent; }

    // Local pose, relative to the parent.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // World transform (skeleton space): world = [a b; c d] * local + (worldX, worldY).
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void setToSetupPose();
    // Needs the parent's world transform to be current.
    void updateWorldTransform();
    Vec2 localToWorld(const Vec2& local) const {
        return {a * local.x + b * local.y + worldX, c * local.x + d * local.y + worldY};
    }
    // Direction of the bone's x axis in skeleton space, degrees counter-clockwise.
    float getWorldRotationX() const;
    float getWorldScaleX() const;
    float getWorldScaleY() const;

  private:
    const BoneData& _data;
    Bone* _parent;
};

class Slot {
  public:
    Slot(const SlotData& data, Bone* bone, Skeleton* skeleton);
    ~Slot();
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    const SlotData& getData() const { return _data; }
    const std::string& getName() const { return _data.name; }
    Bone* getBone() const { return _bone; }
    Skeleton* getSkeleton() const { return _skeleton; }

    // Colour multiplied into the attachment's, alpha included (0..1).
    Color4F color;
    void setColor(const Color4F& c) { color = c; }
    const Color4F& getColor() const { return color; }

    Attachment* getAttachment() const { return _attachment; }
    // Retains the new attachment (null hides the slot).
    void setAttachment(Attachment* attachment);
    void setToSetupPose();

  private:
    const SlotData& _data;
    Bone* _bone;
    Skeleton* _skeleton;
    Attachment* _attachment = nullptr;
};

class Skeleton {
  public:
    explicit Skeleton(SkeletonData* data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    SkeletonData* getData() const { return _data; }
    const std::vector<std::unique_ptr<Bone>>& getBones() const { return _bones; }
    const std::vector<std::unique_ptr<Slot>>& getSlots() const { return _slots; }
    const std::vector<Slot*>& getDrawOrder() const { return _drawOrder; }
    Bone* getRootBone() const { return _bones.empty() ? nullptr : _bones.front().get(); }

    Bone* findBone(const std::string& name) const;
    Slot* findSlot(const std::string& name) const;
    Bone* getBone(size_t i) const { return i < _bones.size() ? _bones[i].get() : nullptr; }
    Slot* getSlot(size_t i) const { return i < _slots.size() ? _slots[i].get() : nullptr; }

    void setToSetupPose();
    void setBonesToSetupPose();
    // Colours, setup attachments and draw order.
    void setSlotsToSetupPose();
    void updateWorldTransform();

    // The attachment named `name` for a slot, from the default skin; null when there is none.
    Attachment* getAttachment(int slotIndex, const std::string& name) const;
    // Puts the named attachment into the slot (an empty name clears it). False, logged, when
    // the slot or attachment does not exist.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);

    // Axis-aligned box around the region attachments of the current pose, in skeleton space.
    // False (and a zero rectangle) when nothing is attached.
    bool getBounds(Rect& out) const;

  private:
    SkeletonData* _data;
    std::vector<std::unique_ptr<Bone>> _bones;
    std::vector<std::unique_ptr<Slot>> _slots;
    std::vector<Slot*> _drawOrder;
};

}  // namespace pn
