// World transforms, region attachment geometry and bounding boxes, including the file
// format's counter-clockwise rotations under the node's clockwise one.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "nodes/Texture2D.h"
#include "testing/Harness.h"

using namespace pn;
using namespace skeltest;

TEST(SkeletonPose, SetupWorldTransformsFollowTheParentChain) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Bone* body = node->findBone("body");
    Bone* arm = node->findBone("arm");
    ASSERT_TRUE(body && arm);
    // body: rotation 90 counter-clockwise, so its x axis points up.
    EXPECT_NEAR(body->worldX, 0, 1e-4);
    EXPECT_NEAR(body->worldY, 20, 1e-4);
    EXPECT_NEAR(body->getWorldRotationX(), 90, 1e-3);
    Vec2 tip = body->localToWorld({50, 0});
    EXPECT_NEAR(tip.x, 0, 1e-4);
    EXPECT_NEAR(tip.y, 70, 1e-4);
    // arm: 50 along body, rotated back by -90.
    EXPECT_NEAR(arm->worldX, 0, 1e-4);
    EXPECT_NEAR(arm->worldY, 70, 1e-4);
    EXPECT_NEAR(arm->getWorldRotationX(), 0, 1e-3);
    EXPECT_EQ(node->findBone("nope"), nullptr);

    // Box of shadow [-20,20]x[-4,4], body [-10,10]x[20,70], arm [0,20]x[65,75].
    expectRect(node->getBoundingBox(), -20, -4, 20, 75);
}

TEST(SkeletonPose, RotationConventionsOfFileAndNode) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    node->setPosition(100, 200);
    // Positive arm rotation in the file turns the arm counter-clockwise: up.
    node->setAnimation(0, "wave", false);
    frames(node, 30);
    Bone* arm = node->findBone("arm");
    EXPECT_NEAR(arm->getWorldRotationX(), 90, 1e-3);
    // The arm box [0,20]x[-5,5] on the arm bone now stands on (0,70): [-5,5]x[70,90].
    expectRect(node->getBoundingBox(), 100 - 20, 200 - 4, 100 + 20, 200 + 90);

    // The node's rotation is clockwise: skeleton "up" becomes parent "right".
    node->setPosition(0, 0);
    node->setRotation(90);
    expectRect(node->getBoundingBox(), -4, -20, 90, 20);
    // Mirroring by a negative x scale.
    node->setRotation(0);
    node->setScaleX(-1);
    node->setToSetupPose();
    node->setAttachment("shadow", "");
    node->setAttachment("face0", "");
    node->setAttachment("body", "");
    expectRect(node->getBoundingBox(), -20, 65, 0, 75);  // only the arm, now to the left
}

TEST(SkeletonPose, TimelinesAtChosenTimes) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Bone* root = node->findBone("root");
    Bone* body = node->findBone("body");
    Bone* arm = node->findBone("arm");

    node->setAnimation(0, "jump", false);
    frames(node, 30);
    EXPECT_NEAR(root->worldX, 50, 1e-3);
    EXPECT_NEAR(root->worldY, 25, 1e-3);
    EXPECT_NEAR(body->scaleX, 1.5f, 1e-4);
    EXPECT_NEAR(body->scaleY, 0.75f, 1e-4);
    EXPECT_NEAR(body->getWorldScaleX(), 1.5f, 1e-4);

    node->setToSetupPose();
    node->setAnimation(0, "stepped", false);
    frames(node, 59);
    EXPECT_NEAR(arm->getWorldRotationX(), 0, 1e-3);  // held until the next key
    frames(node, 1);
    EXPECT_NEAR(arm->getWorldRotationX(), 90, 1e-3);

    node->setToSetupPose();
    node->setAnimation(0, "curved", false);
    frames(node, 30);
    EXPECT_NEAR(arm->getWorldRotationX(), 45, 1e-2);  // symmetric easing: half way at half time

    // Angles take the short way round: 170 to -170 passes 180, not 0.
    node->setToSetupPose();
    node->setAnimation(0, "wrap", false);
    frames(node, 30);
    EXPECT_NEAR(body->a, 0, 1e-4);
    EXPECT_NEAR(body->c, -1, 1e-4);  // 90 + 180: pointing down

    // Looping: idle peaks at 0.5 s and again at 1.5 s.
    node->setToSetupPose();
    node->setAnimation(0, "idle", true);
    frames(node, 30);
    EXPECT_NEAR(body->getWorldRotationX(), 100, 1e-2);
    frames(node, 45);  // 1.25 s
    EXPECT_NEAR(body->getWorldRotationX(), 95, 1e-2);
    frames(node, 15);
    EXPECT_NEAR(body->getWorldRotationX(), 100, 1e-2);
}

TEST(SkeletonPose, RegionOffsetsPlaceTheTrimmedImage) {
    test::Harness h;
    Atlas* atlas = Atlas::createFromFile(dataPath("figure.atlas"));
    ASSERT_NE(atlas, nullptr);
    auto* att = new RegionAttachment("t");
    att->setRegion(atlas->findRegion("trimmed"));
    att->width = 28;  // the untrimmed size: one pixel per point
    att->height = 20;
    att->updateOffset();
    // Trimmed 24x16 at (2,3) inside 28x20 centred on the origin.
    const float expected[8] = {-12, -7, -12, 9, 12, 9, 12, -7};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(att->offset[i], expected[i], 1e-4) << i;
    // The region is stored turned: its displayed bottom-left is the stored top-left.
    EXPECT_TRUE(att->rotate);
    EXPECT_FLOAT_EQ(att->uvs[0], 72 / 128.f);
    EXPECT_FLOAT_EQ(att->uvs[1], 12 / 128.f);
    EXPECT_FLOAT_EQ(att->uvs[4], 88 / 128.f);
    EXPECT_FLOAT_EQ(att->uvs[5], 36 / 128.f);

    // Doubling width doubles x extents; scale, rotation and position apply after.
    att->width = 56;
    att->scaleY = 0.5f;
    att->rotation = 90;
    att->x = 100;
    att->updateOffset();
    // Unrotated corner (-24, -3.5) turned 90 ccw -> (3.5, -24), then moved by 100.
    EXPECT_NEAR(att->offset[0], 103.5f, 1e-4);
    EXPECT_NEAR(att->offset[1], -24, 1e-4);
    att->release();
}

// The avatar face: an attachment over a whole texture, adapted to the placeholder in "face0".
TEST(SkeletonPose, FaceAttachmentFromATextureAdaptedToThePlaceholder) {
    test::Harness h;
    auto* tex = Texture2D::create();
    ASSERT_TRUE(tex->initWithData(nullptr, 32, 48));
    RegionAttachment* face = RegionAttachment::createWithTexture(tex, "face");
    ASSERT_NE(face, nullptr);
    face->retain();
    ASSERT_NE(face->getRegion(), nullptr);
    EXPECT_EQ(face->getRegion()->getPage()->name, "face");
    EXPECT_EQ(face->getRegion()->getPage()->width, 32);
    EXPECT_EQ(face->getTexture(), tex);
    EXPECT_FALSE(face->rotate);
    const float uv[8] = {0, 1, 0, 0, 1, 0, 1, 1};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(face->uvs[i], uv[i]);
    EXPECT_FLOAT_EQ(face->regionOriginalHeight, 48);
    EXPECT_FLOAT_EQ(face->offset[0], -16);  // plain: centred 32x48
    EXPECT_FLOAT_EQ(face->offset[1], -24);

    auto* a = figure();
    auto* b = figure();
    ASSERT_TRUE(a && b);
    Slot* slot = a->findSlot("face0");
    ASSERT_NE(slot, nullptr);
    auto* holder = dynamic_cast<RegionAttachment*>(slot->getAttachment());
    ASSERT_NE(holder, nullptr);
    float s = holder->scaleY;  // 0.8
    face->rotation = -90;
    face->regionOffsetY = static_cast<float>(static_cast<int>(face->regionHeight * (1 - s)));
    face->scaleX = holder->scaleX;
    face->scaleY = holder->scaleY;
    face->updateOffset();
    EXPECT_FLOAT_EQ(face->regionOffsetY, 9);
    slot->setAttachment(face);
    b->findSlot("face0")->setAttachment(face);  // shown by two skeletons at once
    a->update(0);
    // Face box in bone space [-12,26.4]x[-8,8]; on the upright body bone at (0,20) that is
    // x [-8,8], y [8,46.4].
    Rect box;
    a->setAttachment("shadow", "");
    a->setAttachment("body", "");
    a->setAttachment("arm", "");
    a->getSkeleton()->getBounds(box);
    expectRect(box, -8, 8, 8, 46.4f);

    // The face outlives the skeletons that showed it, and keeps its texture.
    AutoreleasePool::drain();
    EXPECT_EQ(face->getReferenceCount(), 1u);
    ASSERT_NE(face->getTexture(), nullptr);
    EXPECT_EQ(face->getTexture()->getPixelsHigh(), 48);
    face->release();
}
