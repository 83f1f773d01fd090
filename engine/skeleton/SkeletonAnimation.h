// A skeleton as a scene-graph node: loads a JSON skeleton with its atlas, plays animations on
// tracks, draws its region attachments and reports its bounding box from the current pose.
//
// The node advances its tracks in its own per-frame update (scheduled when it enters the
// running scene). update(0) brings the world transforms up to date with the current tracks
// without moving time. Listener timing is described in AnimationState.h.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/Node.h"
#include "skeleton/AnimationState.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonAtlas.h"
#include "skeleton/SkeletonData.h"

namespace pn {

class SkeletonAnimation : public Node {
  public:
    // Null (logged, reported missing as "skeleton") when either file is missing or malformed.
    // `scale` scales the skeleton's geometry; it is separate from the node's own scale.
    static SkeletonAnimation* createWithJsonFile(const std::string& jsonFile,
                                                 const std::string& atlasFile, float scale = 1);
    // A node over already loaded data (shared by several nodes).
    static SkeletonAnimation* createWithData(SkeletonData* data);
    ~SkeletonAnimation() override;

    std::string getDescription() const override { return "SkeletonAnimation"; }

    // --- tracks --------------------------------------------------------------------------
    TrackEntry* setAnimation(int trackIndex, const std::string& name, bool loop);
    TrackEntry* addAnimation(int trackIndex, const std::string& name, bool loop, float delay = 0);
    TrackEntry* setEmptyAnimation(int trackIndex);
    void clearTracks();
    void clearTrack(int trackIndex = 0);
    TrackEntry* getCurrent(int trackIndex = 0) const;
    bool hasAnimation(const std::string& name) const;
    void setTimeScale(float s) { _state->setTimeScale(s); }
    float getTimeScale() const { return _state->getTimeScale(); }

    using EntryListener = std::function<void(TrackEntry*)>;
    using EventListener = std::function<void(TrackEntry*, SkeletonEvent*)>;
    void setStartListener(const EntryListener& l) { _state->setStartListener(l); }
    void setEndListener(const EntryListener& l) { _state->setEndListener(l); }
    void setCompleteListener(const EntryListener& l) { _state->setCompleteListener(l); }
    void setEventListener(const EventListener& l) { _state->setEventListener(l); }

    // --- pose ----------------------------------------------------------------------------
    void setToSetupPose();
    void setBonesToSetupPose();
    void setSlotsToSetupPose();
    Bone* findBone(const std::string& name) const { return _skeleton->findBone(name); }
    Slot* findSlot(const std::string& name) const { return _skeleton->findSlot(name); }
    // Puts a default-skin attachment into a slot; an empty name clears the slot.
    bool setAttachment(const std::string& slotName, const std::string& attachmentName);
    Attachment* getAttachment(const std::string& slotName, const std::string& attachmentName) const;
    // Recomputes the bones' world transforms from their local pose.
    void updateWorldTransform() { _skeleton->updateWorldTransform(); }

    // Advances the tracks by dt, applies them and updates world transforms.
    void update(float dt) override;
    void onEnter() override;

    // Box around the current pose's region attachments, in the parent's space.
    Rect getBoundingBox() const override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

    // --- inspection ----------------------------------------------------------------------
    const std::string& getSkeletonFile() const { return _jsonFile; }
    const std::string& getAtlasFile() const { return _atlasFile; }
    // Animation name per non-empty track.
    std::map<int, std::string> currentAnimations() const;
    Skeleton* getSkeleton() const { return _skeleton.get(); }
    AnimationState* getState() const { return _state.get(); }
    SkeletonData* getSkeletonData() const { return _data; }

  protected:
    SkeletonAnimation() = default;
    bool initWithData(SkeletonData* data);

  private:
    SkeletonData* _data = nullptr;
    std::unique_ptr<Skeleton> _skeleton;
    std::unique_ptr<AnimationState> _state;
    std::string _jsonFile, _atlasFile;
};

}  // namespace pn
