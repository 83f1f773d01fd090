/*
 * Puts a skeleton, its animation state and their shared data behind one scene node. The factories
 * load or take the data, and initWithData retains it and builds the skeleton and the state on top.
 * Each update moves the tracks, writes the local pose and then recomputes world transforms; draw
 * and getBoundingBox only read the pose that was left. Calls that may run listeners hold an extra
 * reference to the node until they return.
 */
#include "skeleton/SkeletonAnimation.h"

#include <new>

#include "base/Log.h"
#include "core/Renderer.h"

namespace pn {

namespace {

// Keeps a node alive across a call whose listeners may remove (and so release) it.
struct KeepAlive {
    explicit KeepAlive(Ref* r) : ref(r) { ref->retain(); }
    ~KeepAlive() { ref->release(); }
    // A copy would release a reference it never took.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;
    Ref* ref;
};

// Maps 0..1 to 0..255 with rounding: 0.5 gives 127.5 + 0.5 = 128. The negated comparison also
// catches NaN, whose conversion to an integer is undefined.
uint8_t toByte(float f) {
    if (!(f > 0)) return 0;
    if (f >= 1) return 255;
    return static_cast<uint8_t>(f * 255.f + 0.5f);
}

}  // namespace

SkeletonAnimation* SkeletonAnimation::createWithJsonFile(const std::string& jsonFile,
                                                         const std::string& atlasFile,
                                                         float scale) {
    Atlas* atlas = Atlas::createFromFile(atlasFile);
    if (!atlas) {
        log("SkeletonAnimation: atlas %s not loaded; skeleton %s not created", atlasFile.c_str(),
            jsonFile.c_str());
        // The skeleton file is never opened in this case, so it is reported here by its own name.
        AssetAudit::reportMissing("skeleton", jsonFile);
        return nullptr;
    }
    SkeletonData* data = SkeletonData::createFromFile(jsonFile, atlas, scale);
    if (!data) return nullptr;
    SkeletonAnimation* node = createWithData(data);
    // initWithData has already filled this from the data's atlas; the file name passed by the
    // caller replaces it.
    if (node) node->_atlasFile = atlasFile;
    return node;
}

SkeletonAnimation* SkeletonAnimation::createWithData(SkeletonData* data) {
    if (!data) return nullptr;
    auto* node = new (std::nothrow) SkeletonAnimation();
    if (node && node->initWithData(data)) {
        node->autorelease();
        return node;
    }
    // Reached with a null node or one whose init failed. It was not autoreleased, so it is deleted
    // directly.
    delete node;
    return nullptr;
}

bool SkeletonAnimation::initWithData(SkeletonData* data) {
    if (!Node::init()) return false;
    _data = data;
    _data->retain();
    _jsonFile = data->getPath();
    _atlasFile = data->getAtlas() ? data->getAtlas()->getPath() : std::string();
    // The skeleton must exist before the state, which is given a raw pointer to it.
    _skeleton = std::make_unique<Skeleton>(data);
    _state = std::make_unique<AnimationState>(_skeleton.get(), data);
    _state->setOwnerName(_jsonFile);
    // Bones start with identity world transforms, so this lets the node be measured or drawn
    // correctly before its first update.
    _skeleton->updateWorldTransform();
    return true;
}

// The order matters: the state was given the skeleton's pointer, and bones and slots hold
// references into the data. Left to the member destructors, both would outlive this node's
// reference to _data.
SkeletonAnimation::~SkeletonAnimation() {
    _state.reset();
    _skeleton.reset();
    safeRelease(_data);
}

void SkeletonAnimation::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// --- tracks --------------------------------------------------------------------------------
TrackEntry* SkeletonAnimation::setAnimation(int track, const std::string& name, bool loop) {
    // A listener may remove the node from its parent. Without this reference, _state could be
    // destroyed while its own method is still running; the same holds for the other track calls
    // below.
    KeepAlive keep(this);
    return _state->setAnimation(track, name, loop);
}

TrackEntry* SkeletonAnimation::addAnimation(int track, const std::string& name, bool loop,
                                            float delay) {
    KeepAlive keep(this);
    return _state->addAnimation(track, name, loop, delay);
}

TrackEntry* SkeletonAnimation::setEmptyAnimation(int track) {
    KeepAlive keep(this);
    return _state->setEmptyAnimation(track);
}

void SkeletonAnimation::clearTracks() {
    KeepAlive keep(this);
    _state->clearTracks();
}

void SkeletonAnimation::clearTrack(int track) {
    KeepAlive keep(this);
    _state->clearTrack(track);
}

TrackEntry* SkeletonAnimation::getCurrent(int track) const {
    return _state->getCurrent(track);
}

bool SkeletonAnimation::hasAnimation(const std::string& name) const {
    return _data->findAnimation(name) != nullptr;
}

std::map<int, std::string> SkeletonAnimation::currentAnimations() const {
    std::map<int, std::string> out;
    for (const auto& kv : _state->getTracks())
        out[kv.first] = kv.second->getAnimationName();
    return out;
}

// --- pose ----------------------------------------------------------------------------------
void SkeletonAnimation::setToSetupPose() {
    _skeleton->setToSetupPose();
    // Drawing reads world transforms, so they are refreshed now instead of at the next update.
    _skeleton->updateWorldTransform();
}
void SkeletonAnimation::setBonesToSetupPose() {
    _skeleton->setBonesToSetupPose();
    _skeleton->updateWorldTransform();
}
void SkeletonAnimation::setSlotsToSetupPose() {
    // Slots hold colour, attachment and draw order but no transform, so there is nothing to
    // recompute.
    _skeleton->setSlotsToSetupPose();
}

bool SkeletonAnimation::setAttachment(const std::string& slotName,
                                      const std::string& attachmentName) {
    return _skeleton->setAttachment(slotName, attachmentName);
}

Attachment* SkeletonAnimation::getAttachment(const std::string& slotName,
                                             const std::string& attachmentName) const {
    Slot* slot = _skeleton->findSlot(slotName);
    // An unknown slot gives null before its index is needed.
    return slot ? _skeleton->getAttachment(slot->getData().index, attachmentName) : nullptr;
}

void SkeletonAnimation::update(float dt) {
    KeepAlive keep(this);
    _state->update(dt);
    _state->apply();
    // Must come last, because world transforms derive from the local pose that apply has just
    // written.
    _skeleton->updateWorldTransform();
}

Rect SkeletonAnimation::getBoundingBox() const {
    Rect r;
    // The result can be ignored: with nothing attached, r is a zero rectangle.
    _skeleton->getBounds(r);
    return getNodeToParentTransform().applyToRect(r);
}

// --- drawing -------------------------------------------------------------------------------
void SkeletonAnimation::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer) return;
    Color3B nodeColor = getDisplayedColor();
    float nodeAlpha = getDisplayedOpacity() / 255.f;
    // Two triangles, 0-1-2 and 2-3-0, sharing the quad's diagonal.
    static const uint16_t kQuad[6] = {0, 1, 2, 2, 3, 0};
    for (const Slot* slot : _skeleton->getDrawOrder()) {
        Attachment* a = slot->getAttachment();
        // The type check is what makes the static_cast below valid; other attachment kinds are not
        // drawn.
        if (!a || a->getType() != AttachmentType::Region) continue;
        auto* ra = static_cast<RegionAttachment*>(a);
        Texture2D* tex = ra->getTexture();
        if (!tex) continue;
        const Color4F& sc = slot->color;
        const Color4F& ac = ra->color;
        // Slot, attachment and node colours multiply per channel. Slot red 0.5, attachment red 1
        // and node red 128 give 0.251, which becomes byte 64.
        Color4B col(toByte(sc.r * ac.r * nodeColor.r / 255.f),
                    toByte(sc.g * ac.g * nodeColor.g / 255.f),
                    toByte(sc.b * ac.b * nodeColor.b / 255.f), toByte(sc.a * ac.a * nodeAlpha));
        // Tested after rounding, so an alpha below about 0.002 also skips the vertex work.
        if (col.a == 0) continue;
        float v[8];
        ra->computeWorldVertices(*slot->getBone(), v);
        TexVertex verts[4];
        for (int i = 0; i < 4; ++i) {
            // Both arrays interleave their pairs: corner 2 is at indices 4 and 5. Positions stay
            // in skeleton space, and the node transform goes to the renderer separately.
            verts[i].position = Vec2(v[i * 2], v[i * 2 + 1]);
            verts[i].texCoord = Vec2(ra->uvs[i * 2], ra->uvs[i * 2 + 1]);
        }
        renderer->drawTriangles(transform, tex, verts, 4, kQuad, 6, col,
                                BlendFunc::ALPHA_PREMULTIPLIED);
    }
}

}  // namespace pn
