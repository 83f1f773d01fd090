/*
 * Dresses a skeleton in one of the five face pictures that StoryMainScene::loadFaces stores in
 * Util. putFace settles on the image that marks the face's place in the slot and hands it with the
 * stored face to fitFace, which builds a new attachment for that place. The faces in Util serve
 * the title page's avatar and the page characters alike, so they are read and not changed. They
 * have to be loaded first, or putFace logs and returns false.
 */
#include "story/StoryFace.h"

#include "base/Log.h"
#include "core/Director.h"
#include "common/Util.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonAnimation.h"
#include "skeleton/SkeletonData.h"

namespace pn {

namespace story {

RegionAttachment* fitFace(RegionAttachment* face, const RegionAttachment* placeholder) {
    if (!face || !placeholder) return nullptr;
    auto* fitted = new RegionAttachment(kFaceAttachmentName);
    // The reference from new goes to the autorelease pool, so a caller that wants the copy beyond
    // the pool's next clearing has to hold its own.
    fitted->autorelease();
    fitted->setRegion(face->getRegion());
    fitted->path = face->path;
    fitted->x = face->x;
    fitted->y = face->y;
    fitted->rotation = face->rotation;
    fitted->width = face->width;
    fitted->height = face->height;
    fitted->color = face->color;
    fitted->regionOffsetX = face->regionOffsetX;
    fitted->regionWidth = face->regionWidth;
    fitted->regionHeight = face->regionHeight;
    fitted->regionOriginalWidth = face->regionOriginalWidth;
    fitted->regionOriginalHeight = face->regionOriginalHeight;
    std::copy(face->uvs, face->uvs + 8, fitted->uvs);
    fitted->rotate = face->rotate;

    const float s = placeholder->scaleY;
    const float h = fitted->regionHeight;
    // The cast drops the fraction. With a region height of 200, a scale of 0.75 gives 200 x 0.25 =
    // 50, while a scale of 1 takes the other branch and gives 100.
    fitted->regionOffsetY = 1 - s > 0 ? static_cast<float>(static_cast<int>(h * (1 - s)))
                                      : static_cast<float>(static_cast<int>(h * 0.5f));
    float c = Director::getInstance()->getContentScaleFactor();
    if (!(c > 0)) c = 1;
    fitted->scaleX = placeholder->scaleX / c;
    fitted->scaleY = placeholder->scaleY / c;
    // Has to come last: the corner offsets are worked out from the position, scale and region
    // sizes set above.
    fitted->updateOffset();
    return fitted;
}

bool putFace(SkeletonAnimation* skeleton, const std::string& slotName, int faceIndex) {
    if (!skeleton) return false;
    const std::string& file = skeleton->getSkeletonFile();
    if (faceIndex < 0 || faceIndex > 4) {
        log("%s: face event value %d is not a face (0-4); the face stays", file.c_str(), faceIndex);
        return false;
    }
    Slot* slot = skeleton->findSlot(slotName);
    if (!slot) {
        log("%s: no face slot %s", file.c_str(), slotName.c_str());
        return false;
    }
    Attachment* current = slot->getAttachment();
    // A face shown already is not a placeholder: fit against the slot's setup image.
    if (current && current->getName() == kFaceAttachmentName) {
        const std::string& setupName = slot->getData().attachmentName;
        current = setupName.empty()
                      ? nullptr
                      : skeleton->getSkeleton()->getAttachment(slot->getData().index, setupName);
    }
    if (!current) {
        log("%s: face slot %s is empty; the face stays", file.c_str(), slotName.c_str());
        return false;
    }
    if (current->getType() != AttachmentType::Region) {
        log("%s: face slot %s does not show an image; the face stays", file.c_str(),
            slotName.c_str());
        return false;
    }
    RegionAttachment* face = Util::getInstance()->faceAttachments[static_cast<size_t>(faceIndex)];
    if (!face) {
        log("%s: face %d was never loaded; the face stays", file.c_str(), faceIndex);
        return false;
    }
    // The type check above makes this cast valid, and both arguments are non-null here, so fitFace
    // returns a copy.
    slot->setAttachment(fitFace(face, static_cast<RegionAttachment*>(current)));
    return true;
}

}  // namespace story

}  // namespace pn
