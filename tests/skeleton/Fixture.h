// Shared helpers of the skeleton tests: the fixture figure and a recorder of listener calls.
//
// The figure (tests/data/skeleton/figure.*): bone "root" at the origin; "body" 20 above it,
// rotated 90 (pointing up), 50 long; "arm" at the end of body, rotated -90 (pointing right
// again). Slots in draw order: shadow (40x8 on root), body (20x50 standing on root), arm
// (20x10 to the right of the arm bone), face0 (16x16 scaled 0.5 x 0.8, 40 up the body).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "skeleton/SkeletonAnimation.h"

namespace skeltest {

inline std::string dataPath(const std::string& file) {
    return std::string(PLAYNEST_TEST_DATA) + "/skeleton/" + file;
}

inline pn::SkeletonAnimation* figure(const std::string& json = "figure.json",
                                     const std::string& atlas = "figure.atlas", float scale = 1) {
    return pn::SkeletonAnimation::createWithJsonFile(dataPath(json), dataPath(atlas), scale);
}

inline void frames(pn::SkeletonAnimation* node, int n) {
    for (int i = 0; i < n; ++i)
        node->update(1.0f / 60.0f);
}

inline bool hasMissing(const std::string& kind, const std::string& name) {
    for (const auto& m : pn::AssetAudit::missing())
        if (m.kind == kind && m.name == name) return true;
    return false;
}

// Records every listener call as "kind:track:animation" (events add ":name=int").
struct Recorder {
    std::vector<std::string> calls;
    int frame = 0;
    bool withFrames = false;

    void attach(pn::SkeletonAnimation* node) {
        node->setStartListener([this](pn::TrackEntry* e) { add("start", e, ""); });
        node->setEndListener([this](pn::TrackEntry* e) { add("end", e, ""); });
        node->setCompleteListener([this](pn::TrackEntry* e) { add("complete", e, ""); });
        node->setEventListener([this](pn::TrackEntry* e, pn::SkeletonEvent* ev) {
            add("event", e, ":" + ev->getName() + "=" + std::to_string(ev->getIntValue()));
        });
    }
    void add(const char* kind, pn::TrackEntry* e, const std::string& extra) {
        std::string s = std::string(kind) + ":" + std::to_string(e->getTrackIndex()) + ":" +
                        e->getAnimationName() + extra;
        if (withFrames) s = std::to_string(frame) + " " + s;
        calls.push_back(s);
    }
    // Steps the node frame by frame, numbering the frames from 1.
    void run(pn::SkeletonAnimation* node, int n) {
        for (int i = 0; i < n; ++i) {
            ++frame;
            node->update(1.0f / 60.0f);
        }
    }
};

inline void expectRect(const pn::Rect& r, float x0, float y0, float x1, float y1,
                       float tol = 1e-3f) {
    EXPECT_NEAR(r.getMinX(), x0, tol);
    EXPECT_NEAR(r.getMinY(), y0, tol);
    EXPECT_NEAR(r.getMaxX(), x1, tol);
    EXPECT_NEAR(r.getMaxY(), y1, tol);
}

}  // namespace skeltest
