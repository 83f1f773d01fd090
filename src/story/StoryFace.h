// Putting the child's face photo into a skeleton's face slot.
#pragma once

#include <string>

namespace pn {

class RegionAttachment;
class Attachment;
class SkeletonAnimation;

namespace story {

// A copy of `face` fitted to the placeholder a slot shows: with s the placeholder's vertical
// scale, the region's y offset becomes int(height x (1 - s)) (or half the height when s >= 1),
// and the scales become the placeholder's divided by the content scale factor. Each skeleton
// gets its own copy, so faces fitted to different placeholders never disturb each other.
// Null when either is missing.
RegionAttachment* fitFace(RegionAttachment* face, const RegionAttachment* placeholder);

// Shows Util's face `faceIndex` (0 basic ... 4 surprised) in `slotName`. The placeholder is the
// slot's own image (its setup image when a face is shown already). False, logged, when the slot
// is missing or empty, the placeholder is not an image, the index is outside 0-4 or there is no
// such face; the slot is then left as it is.
bool putFace(SkeletonAnimation* skeleton, const std::string& slotName, int faceIndex);

// Name of the fitted face attachments.
inline constexpr const char* kFaceAttachmentName = "face";

}  // namespace story

}  // namespace pn
