// Reading atlases and skeleton files: both atlas layouts, both skin layouts, the curve
// encodings of the file generations, load scale, and malformed input.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "testing/Harness.h"

using namespace pn;
using namespace skeltest;

TEST(SkeletonAtlas, OlderAndNewerLayoutsReadAlike) {
    test::Harness h;
    // Both files describe the same page and regions, so the older one is checked against literal
    // numbers and the newer one against the older.
    Atlas* older = Atlas::createFromFile(dataPath("figure.atlas"));
    Atlas* newer = Atlas::createFromFile(dataPath("figure_new.atlas"));
    ASSERT_TRUE(older && newer);
    ASSERT_EQ(older->getPages().size(), 1u);
    ASSERT_EQ(newer->getPages().size(), 1u);
    AtlasPage* page = older->getPages().at(0);
    EXPECT_EQ(page->name, "figure.png");
    EXPECT_EQ(page->width, 128);
    EXPECT_EQ(page->height, 128);
    EXPECT_EQ(page->format, "RGBA8888");
    EXPECT_TRUE(newer->getPages().at(0)->premultipliedAlpha);
    // The page image comes through the texture cache.
    ASSERT_NE(page->getTexture(), nullptr);
    EXPECT_EQ(page->getTexture()->getPixelsWide(), 128);
    // The cache key is the full path of the image beside the atlas. Getting the same pointer back
    // shows that the page shares the cached texture and did not load a copy of its own.
    EXPECT_EQ(TextureCache::getInstance()->getTextureForKey(dataPath("figure.png")),
              page->getTexture());

    ASSERT_EQ(older->getRegions().size(), 8u);
    ASSERT_EQ(newer->getRegions().size(), 8u);
    // Regions are paired by index, so the two layouts must also keep the same order, not just the
    // same set of names.
    for (size_t i = 0; i < older->getRegions().size(); ++i) {
        AtlasRegion* a = older->getRegions().at(i);
        AtlasRegion* b = newer->getRegions().at(i);
        SCOPED_TRACE(a->name);
        EXPECT_EQ(a->name, b->name);
        EXPECT_EQ(a->x, b->x);
        EXPECT_EQ(a->y, b->y);
        EXPECT_EQ(a->width, b->width);
        EXPECT_EQ(a->height, b->height);
        EXPECT_EQ(a->originalWidth, b->originalWidth);
        EXPECT_EQ(a->originalHeight, b->originalHeight);
        EXPECT_EQ(a->offsetX, b->offsetX);
        EXPECT_EQ(a->offsetY, b->offsetY);
        EXPECT_EQ(a->rotate, b->rotate);
        EXPECT_FLOAT_EQ(a->u, b->u);
        EXPECT_FLOAT_EQ(a->v2, b->v2);
    }

    AtlasRegion* arm = older->findRegion("arm");
    ASSERT_NE(arm, nullptr);
    // Texture coordinates are pixel edges divided by the page size: arm is 20 x 10 pixels stored
    // at (24, 0), which gives 24/128 to 44/128 across and 0 to 10/128 down.
    EXPECT_FLOAT_EQ(arm->u, 24 / 128.f);
    EXPECT_FLOAT_EQ(arm->v, 0);
    EXPECT_FLOAT_EQ(arm->u2, 44 / 128.f);
    EXPECT_FLOAT_EQ(arm->v2, 10 / 128.f);
    // A rotated region occupies height x width pixels of the page.
    AtlasRegion* t = older->findRegion("trimmed");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->rotate);
    // Width and height stay those of the upright image, 24 x 16, even though the region is stored
    // turned. Only the texture coordinates swap them: from (72, 12) it extends 16 across and 24
    // down.
    EXPECT_EQ(t->width, 24);
    EXPECT_EQ(t->height, 16);
    EXPECT_EQ(t->originalWidth, 28);
    EXPECT_EQ(t->originalHeight, 20);
    EXPECT_EQ(t->offsetX, 2);
    EXPECT_EQ(t->offsetY, 3);
    EXPECT_FLOAT_EQ(t->u2, (72 + 16) / 128.f);
    EXPECT_FLOAT_EQ(t->v2, (12 + 24) / 128.f);
    EXPECT_EQ(older->findRegion("nope"), nullptr);
}

TEST(SkeletonAtlas, PageSizeFromImageAndMalformedAtlases) {
    test::Harness h;
    std::string dir = std::string(PLAYNEST_TEST_DATA) + "/skeleton/";
    // No size line: the image's size is used.
    Atlas* a = Atlas::createFromText("figure.png\nbox\n  xy: 0, 0\n  size: 64, 32\n", dir, "t");
    // The expected coordinates depend on the 128 pixels taken from the image: 64/128 = 0.5 and
    // 32/128 = 0.25.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getPages().at(0)->width, 128);
    EXPECT_FLOAT_EQ(a->findRegion("box")->u2, 0.5f);
    EXPECT_FLOAT_EQ(a->findRegion("box")->v2, 0.25f);
    EXPECT_EQ(a->findRegion("box")->originalWidth, 64);  // no orig: the packed size

    // A page whose image is missing still reads (its regions draw nothing).
    h.clearLogs();
    // This page states its own size, so reading it does not depend on the image that cannot be
    // loaded.
    Atlas* noImage =
        Atlas::createFromText("gone.png\nsize: 8,8\nr\n  xy: 0,0\n  size: 8,8\n", dir, "gone");
    ASSERT_NE(noImage, nullptr);
    EXPECT_EQ(noImage->getPages().at(0)->getTexture(), nullptr);
    EXPECT_TRUE(h.logged("gone.png"));

    // The cases cover text without any page, values that are not numbers, too few values for a
    // key, a negative size and a number beyond the 32-bit integer range. A single bad value
    // rejects the whole atlas; it is not replaced by a default.
    const char* bad[] = {
        "",
        "\n\n\n",
        "figure.png\nsize: a, b\n",
        "figure.png\nsize: 128\n",
        "figure.png\nr\n  xy: 1\n",
        "figure.png\nr\n  bounds: 1, 2, 3\n",
        "figure.png\nr\n  size: -4, 5\n",
        "figure.png\nr\n  offsets: 1, 2, x, 4\n",
        "figure.png\nr\n  xy: 99999999999, 0\n",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        h.clearLogs();
        // The last argument only labels the text, which comes from memory, and the log line has to
        // carry that label.
        EXPECT_EQ(Atlas::createFromText(text, dir, "bad.atlas"), nullptr);
        EXPECT_TRUE(h.logged("bad.atlas"));
    }

    // A missing file is reported once, as a skeleton file and in one log line.
    AssetAudit::clear();
    // Audit and log are both emptied before the loads, because the checks below count entries and
    // lines exactly.
    h.clearLogs();
    EXPECT_EQ(Atlas::createFromFile(dataPath("missing.atlas")), nullptr);
    // The null atlas does not matter here, since the load already fails on the absent file.
    EXPECT_EQ(SkeletonData::createFromFile(dataPath("missing.json"), nullptr, 1), nullptr);
    ASSERT_EQ(AssetAudit::missing().size(), 2u);
    EXPECT_TRUE(hasMissing("skeleton", dataPath("missing.atlas")));
    EXPECT_TRUE(hasMissing("skeleton", dataPath("missing.json")));
    int lines = 0;
    // Counts every line that mentions either file, so a second message about the same failure
    // would push the total above 2.
    for (const std::string& l : h.logs())
        lines += l.find("missing.") != std::string::npos;
    EXPECT_EQ(lines, 2);
}

TEST(SkeletonData, ReadsTheFigure) {
    test::Harness h;
    // Cleared before loading so that the count of mesh lines further down covers this one load.
    h.clearLogs();
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    SkeletonData* d = node->getSkeletonData();
    // ASSERT, not EXPECT, because the following lines index into the list and must not run if it
    // is shorter. The slot and event lists below are guarded in the same way.
    ASSERT_EQ(d->bones.size(), 3u);
    EXPECT_EQ(d->bones[1].name, "body");
    // The parent is stored as an index into the bone list, where 0 is the root.
    EXPECT_EQ(d->bones[1].parent, 0);
    EXPECT_FLOAT_EQ(d->bones[1].y, 20);
    EXPECT_FLOAT_EQ(d->bones[1].rotation, 90);
    EXPECT_FLOAT_EQ(d->bones[1].length, 50);
    EXPECT_FLOAT_EQ(d->bones[2].scaleX, 1);  // omitted: 1
    ASSERT_EQ(d->slots.size(), 4u);
    EXPECT_EQ(d->slots[0].name, "shadow");
    EXPECT_EQ(d->slots[2].attachmentName, "arm");

    // Looked up by slot name, then attachment name. The cast gives access to the region fields and
    // yields null if another kind of attachment comes back.
    auto* arm = dynamic_cast<RegionAttachment*>(node->getAttachment("arm", "arm"));
    ASSERT_NE(arm, nullptr);
    EXPECT_FLOAT_EQ(arm->x, 10);
    EXPECT_FLOAT_EQ(arm->width, 20);
    EXPECT_EQ(arm->getRegion()->name, "arm");
    EXPECT_NE(arm->getTexture(), nullptr);
    // Slot and attachment names differ here, unlike for arm, so this lookup fails if the two
    // arguments are swapped.
    auto* face = dynamic_cast<RegionAttachment*>(node->getAttachment("face0", "face_placeholder"));
    ASSERT_NE(face, nullptr);
    EXPECT_FLOAT_EQ(face->scaleY, 0.8f);
    EXPECT_FLOAT_EQ(face->rotation, -90);

    // Mesh and bounding-box attachments are skipped with one line per kind.
    EXPECT_EQ(node->getAttachment("body", "body_mesh"), nullptr);
    EXPECT_EQ(node->getAttachment("body", "hitbox"), nullptr);
    int meshLines = 0;
    for (const auto& l : h.logs())
        if (l.find("'mesh' attachments are not supported") != std::string::npos) ++meshLines;
    EXPECT_EQ(meshLines, 1);
    EXPECT_TRUE(h.logged("'boundingbox' attachments are not supported"));

    ASSERT_EQ(d->events.size(), 2u);
    const EventData& faceEv = d->events[static_cast<size_t>(d->findEvent("face"))];
    EXPECT_EQ(faceEv.stringValue, "smile");
    EXPECT_FLOAT_EQ(faceEv.floatValue, 0.5f);
    SkeletonClip* wave = d->findAnimation("wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_FLOAT_EQ(wave->duration, 0.5f);
    ASSERT_EQ(wave->events.size(), 3u);
    EXPECT_EQ(wave->events[0].intValue, 1);  // "step" takes its default
    EXPECT_EQ(wave->events[2].intValue, 4);
    EXPECT_EQ(wave->events[2].stringValue, "wide");
    EXPECT_FLOAT_EQ(wave->events[2].floatValue, 0.5f);  // the event's default
    EXPECT_EQ(node->getSkeletonFile(), dataPath("figure.json"));
    EXPECT_EQ(node->getAtlasFile(), dataPath("figure.atlas"));
}

// The same figure in three file generations: object skins with array curves, array skins with
// numeric curve keys, and "value" angles with curves in time/value units.
TEST(SkeletonData, FileGenerationsPoseAlike) {
    test::Harness h;
    const char* files[][2] = {{"figure.json", "figure.atlas"},
                              {"figure_new.json", "figure_new.atlas"},
                              {"figure_v4.json", "figure_new.atlas"}};
    // Holds the angles measured with the first file, one per clip. The later files are compared
    // with them, so the first row of the table is the reference.
    float ref[2] = {0, 0};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE(files[f][0]);
        auto* node = figure(files[f][0], files[f][1]);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->getAttachment("arm", "arm"), nullptr);
        expectRect(node->getBoundingBox(), -20, -4, 20, 75);
        const char* names[2] = {"curved", "easein"};
        for (int n = 0; n < 2; ++n) {
            // Without this reset the second clip would start from the pose the first one left
            // behind.
            node->setToSetupPose();
            node->setAnimation(0, names[n], false);
            frames(node, 15);  // 0.25 s
            float r = node->findBone("arm")->getWorldRotationX();
            if (f == 0)
                ref[n] = r;
            else
                EXPECT_NEAR(r, ref[n], 1e-3) << names[n];
        }
    }
    // Ease-in-out and ease-in both lag behind linear (22.5 degrees) at a quarter.
    EXPECT_GT(ref[0], 0.5f);
    EXPECT_LT(ref[0], 22.0f);
    EXPECT_LT(ref[1], ref[0]);
}

TEST(SkeletonData, LoadScaleScalesGeometry) {
    test::Harness h;
    auto* full = figure();
    // The load scale is applied to the data as it is read, so every length halves: the box's top
    // edge goes from 75 to 37.5.
    auto* half = figure("figure.json", "figure.atlas", 0.5f);
    ASSERT_TRUE(full && half);
    expectRect(full->getBoundingBox(), -20, -4, 20, 75);
    expectRect(half->getBoundingBox(), -10, -2, 10, 37.5f);
    half->setAnimation(0, "jump", false);
    frames(half, 30);
    // Animated translations have to be scaled along with the setup pose; otherwise the root would
    // reach 50 and 25 here, as it does at full scale.
    EXPECT_NEAR(half->findBone("root")->worldX, 25, 1e-3);  // 100 * 0.5 * 0.5
    EXPECT_NEAR(half->findBone("root")->worldY, 12.5f, 1e-3);
    // The node's own scale is separate and applies on top.
    half->setToSetupPose();
    // Load scale 0.5 times node scale 2 is 1, so the box equals that of the full-size figure. The
    // pose is reset first because jump has moved the root and stretched the body.
    half->setScale(2);
    expectRect(half->getBoundingBox(), -20, -4, 20, 75);
}

TEST(SkeletonData, MalformedFilesGiveNullAndALogLine) {
    test::Harness h;
    // A valid atlas is passed in every case, so a null result can only come from the JSON text.
    Atlas* atlas = Atlas::createFromFile(dataPath("figure.atlas"));
    ASSERT_NE(atlas, nullptr);
    std::string good = FileUtils::getInstance()->getStringFromFile(dataPath("figure.json"));
    // Errors in the structure reject the whole file: a wrong container type, a bone or slot
    // without a usable name, an unknown parent or bone, a duplicate bone name, or a second bone
    // without a parent. The last three are a file cut in half, 200000 open brackets, which a
    // recursive parser must refuse before its stack runs out, and text after the closing brace.
    const std::string bad[] = {
        "",
        "not json",
        "[1, 2]",
        "{}",
        R"({"bones": 5})",
        R"({"bones": [5]})",
        R"({"bones": [{"parent": "x"}]})",
        R"({"bones": [{"name": 7}]})",
        R"({"bones": [{"name": "root"}, {"name": "a", "parent": "nope"}]})",
        R"({"bones": [{"name": "root"}, {"name": "root"}]})",
        R"({"bones": [{"name": "root"}, {"name": "second_root"}]})",
        R"({"bones": [{"name": "root"}], "slots": {}})",
        R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "nope"}]})",
        R"({"bones": [{"name": "root"}], "slots": [{"bone": "root"}]})",
        R"({"bones": [{"name": "root"}], "skins": 3})",
        R"({"bones": [{"name": "root"}], "skins": [{"attachments": {}}]})",
        R"({"bones": [{"name": "root"}], "animations": []})",
        good.substr(0, good.size() / 2),
        std::string(200000, '['),
        R"({"bones": [{"name": "root"}]} trailing)",
    };
    for (const auto& text : bad) {
        // Shortened so that a failure does not print the 200000 brackets.
        SCOPED_TRACE(text.substr(0, 80));
        h.clearLogs();
        EXPECT_EQ(SkeletonData::createFromJson(text, atlas, 1, "bad.json"), nullptr);
        EXPECT_TRUE(h.logged("bad.json"));
    }

    // Wrong types in fields with defaults: logged, the default used, the skeleton kept.
    struct Soft {
        const char* json;
        const char* logLine;
    };
    // Each row names one expected message, but several hold more than one fault. The row with the
    // malformed curve, for example, also has a bare 3 in place of a key and a time given as text.
    // Those extra faults only have to leave a skeleton that loads and plays.
    const Soft soft[] = {
        {R"({"bones": [{"name": "root", "x": "abc"}]})", "'x' is not a number"},
        {R"({"bones": [{"name": "root", "rotation": 1e300}]})", "out of range"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root",
            "color": "zz"}]})",
         "colour"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root":
            {"rotate": [{"time": 0, "angle": 0, "curve": "wobbly"}, {"time": 1}]}}}}})",
         "unknown curve"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root":
            {"rotate": [{"time": 0, "curve": [1, "x"]}, 3, {"time": "late"}]}}}}})",
         "malformed curve"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"bones": {"root":
            {"rotate": "x", "wobble": []}}}}})",
         "not an array"},
        {R"({"bones": [{"name": "root"}], "animations": {"a": {"events": [{"name": "nope"}],
            "bones": {"ghost": {}}, "slots": {"ghost": {}}, "deform": {}}}})",
         "event 'nope' not defined"},
        {R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root",
            "attachment": "a"}], "skins": {"default": {"s": {"a": {"path": "nowhere"}},
            "ghost": {}}}})",
         "region nowhere not in the atlas"},
    };
    for (const auto& s : soft) {
        SCOPED_TRACE(s.json);
        h.clearLogs();
        SkeletonData* d = SkeletonData::createFromJson(s.json, atlas, 1, "soft.json");
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(h.logged(s.logLine));
        // Whatever was read must be playable.
        auto* node = SkeletonAnimation::createWithData(d);
        ASSERT_NE(node, nullptr);
        // Only some rows define a clip called "a"; the others are just posed and measured.
        if (d->findAnimation("a")) {
            // Looping for 90 frames, 1.5 seconds, also covers clips left with few or no usable
            // keys, where the duration may be zero.
            node->setAnimation(0, "a", true);
            frames(node, 90);
        }
        // The result is ignored on purpose: the call only has to complete, including for the slot
        // whose region was not found.
        node->getBoundingBox();
    }
    // A region absent from the atlas is recorded as the atlas path, a colon and the region name.
    // The entry dates from the last row above, so this check must come before the audit is
    // cleared.
    EXPECT_TRUE(hasMissing("frame", dataPath("figure.atlas") + ":nowhere"));

    // Missing files: null, logged, reported.
    AssetAudit::clear();
    EXPECT_EQ(figure("nope.json"), nullptr);
    EXPECT_TRUE(hasMissing("skeleton", dataPath("nope.json")));
    // One absent atlas leaves two entries: the atlas itself and figure.json, which exists but
    // cannot be built without it.
    EXPECT_EQ(figure("figure.json", "nope.atlas"), nullptr);
    EXPECT_TRUE(hasMissing("skeleton", dataPath("nope.atlas")));
    EXPECT_TRUE(hasMissing("skeleton", dataPath("figure.json")));
    EXPECT_EQ(figure("figure.png"), nullptr);  // not JSON at all
    // The audit lists files that exist but cannot be used as well as absent ones: this image is
    // present and is still recorded as a failed skeleton.
    EXPECT_TRUE(hasMissing("skeleton", dataPath("figure.png")));
}
