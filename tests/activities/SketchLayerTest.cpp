// The tracing sketch: how strokes are sampled against the checkpoints, the drawing area, the
// goal, the cover erased along the strokes, and the scratch sound that must never outlive a
// stroke.
#include <gtest/gtest.h>

#include "ActivityFixture.h"
#include "framework/SketchLayer.h"
#include "nodes/RenderTexture.h"
#include "shell/AppEntry.h"

using namespace pn;
using namespace activity_test;

namespace {

// The 400 x 300 picture around this point covers x 300 to 700 and y 150 to 450, and the drawing
// area reaches 27 further on each side (500 - 200 - 27 = 273). The touches and checkpoints below
// are picked against these edges, so moving the centre means recomputing them.
const Vec2 kCentre(500, 300);
const Color4B kCoverColour(30, 200, 90, 255);

class SketchLayerTest : public ActivityTest {
  protected:
    void SetUp() override {
        ActivityTest::SetUp();
        writeSharedSound(SketchLayer::kPaintSound, 0.5);
    }
    // A sketch over a 400 x 300 picture centred on kCentre; the drawing area is therefore
    // (273, 123) to (727, 477).
    SketchLayer* makeSketch(const std::vector<Vec2>& points, int goal, Vec2 containerAt = Vec2()) {
        RefVector<PointNode> list;
        for (Vec2 p : points)
            list.pushBack(PointNode::createWithPos(p));
        sketch =
            embed(SketchLayer::create(solidSprite(1024, 614, Color4B(200, 200, 255, 255)),
                                      solidSprite(400, 300, Color4B(250, 120, 0, 255)),
                                      solidSprite(400, 300, kCoverColour), kCentre, list, goal),
                  containerAt);
        return sketch;
    }
    // A fresh sketch has play switched off and ignores touches, so tests that draw start from
    // here.
    SketchLayer* enabled(const std::vector<Vec2>& points, int goal, Vec2 containerAt = Vec2()) {
        makeSketch(points, goal, containerAt)->setPlayEnable(true, false);
        return sketch;
    }
    // Alpha of the canvas at a point of the layer (the canvas covers the layer exactly).
    int coverAlpha(Vec2 p) const {
        // Layer coordinates serve as pixel coordinates, with fractions cut off. 255 means the
        // cover is still there, 0 that it was erased or never drawn at this point.
        return sketch->getCanvas()->getPixel(static_cast<int>(p.x), static_cast<int>(p.y)).a;
    }
    // Follows the latest start of the scratch sound in the call history, so a sound from an
    // earlier stroke cannot hide the current one. None means that no start has been recorded since
    // the history was last cleared.
    SoundState paintState() const {
        auto loops = calls("playEffect", SketchLayer::kPaintSound);
        if (loops.empty()) return SoundState::None;
        return AudioMonitor::state(loops.back().id);
    }

    // Points at the sketch made last. Tests that loop over cases remove the container at the end
    // of a round and build a new sketch in the next, so it must not be read in between.
    SketchLayer* sketch = nullptr;
};

TEST_F(SketchLayerTest, SetUpPlacesThePicturesAndCopiesTheCheckpoints) {
    RefVector<PointNode> given;
    given.pushBack(PointNode::createWithPos(Vec2(400, 300)));
    auto* layer = embed(SketchLayer::create(
        solidSprite(1024, 614, Color4B::WHITE), solidSprite(400, 300, Color4B::WHITE),
        solidSprite(400, 300, kCoverColour), kCentre, given, 1));
    sketch = layer;
    EXPECT_EQ(layer->getKind(), GameFormatLayer::kSketch);
    EXPECT_FALSE(layer->isPlayEnabled());
    EXPECT_EQ(layer->getBlingSize(), Size(400, 300));
    EXPECT_EQ(layer->getBlingPosition(), kCentre);
    given.at(0)->pos = Vec2(0, 0);  // the layer keeps its own copy
    ASSERT_EQ(layer->getCheckpoints().size(), 1u);
    EXPECT_EQ(layer->getCheckpoints().at(0)->pos, Vec2(400, 300));
    EXPECT_EQ(layer->getDrawRect().origin, Vec2(273, 123));
    EXPECT_EQ(layer->getDrawRect().size, Size(454, 354));
    RenderTexture* canvas = layer->getCanvas();
    EXPECT_EQ(canvas->getContentSize(), Size(1024, 614));
    EXPECT_EQ(canvas->getPosition(), Vec2(512, 307));
    EXPECT_EQ(canvas->getLocalZOrder(), 1);
    // The cover was drawn once over the picture's box and nowhere else.
    EXPECT_EQ(coverAlpha(kCentre), 255);
    // The picture's box begins at x 300 and y 150. This point is 5 inside its corner; the next is
    // 5 outside its left edge, yet still within the drawing area, which starts at x 273.
    EXPECT_EQ(coverAlpha(Vec2(305, 155)), 255);
    EXPECT_EQ(coverAlpha(Vec2(295, 300)), 0);
    EXPECT_EQ(canvas->getPixel(500, 300).g, kCoverColour.g);
}

// Samples at most 27 apart leave no point of the line more than 13.5 from one of them. The
// checkpoint (400, 320) is thus at most sqrt(13.5 * 13.5 + 20 * 20), about 24.1, from a sample and
// passes, although it lies more than 100 from both ends of the stroke.
TEST_F(SketchLayerTest, StrokesAreSampledEvery27PointsOrLess) {
    // One fast move of 200 points from (300, 300) to (500, 300) after touching down at its start.
    struct Case {
        const char* what;
        Vec2 checkpoint;
        bool passed;
    };
    // The first two cases pin the limit as inclusive: 27 passes and 27.01 does not. The last one
    // lies on the extended line, 28 past the end, so it fails too.
    const Case cases[] = {
        {"27 from the stroke's end", Vec2(500, 327), true},
        {"27.01 from the stroke's end", Vec2(500, 327.01f), false},
        {"20 beside the middle of the stroke", Vec2(400, 320), true},
        {"on the line, a quarter along", Vec2(350, 300), true},
        {"beyond the stroke's end", Vec2(528, 300), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The far checkpoint and a goal of 2 keep the sketch unfinished, so the count is read
        // while play is still on.
        enabled({c.checkpoint, Vec2(700, 450)}, 2);
        harness->down(300, 300);
        harness->move(500, 300);
        EXPECT_EQ(sketch->getCount(), c.passed ? 1 : 0);
        // A reached checkpoint leaves the list, so the list shrinks as the count grows.
        EXPECT_EQ(sketch->getCheckpoints().size(), c.passed ? 1u : 2u);
        harness->up(500, 300);
        container->removeFromParent();
    }
}

// Without movement there is no line to sample, so touching down has to run the distance test by
// itself, with the same inclusive limit: x = 427 counts, 427.01 does not.
TEST_F(SketchLayerTest, ATapWithoutMovementTestsTheTouchPointItself) {
    for (float away : {0.0f, 26.99f, 27.0f, 27.01f, 40.0f}) {
        SCOPED_TRACE(away);
        enabled({Vec2(400, 300), Vec2(700, 450)}, 2);
        harness->tap(400 + away, 300);
        EXPECT_EQ(sketch->getCount(), away <= 27 ? 1 : 0);
        ASSERT_EQ(sketch->getQueuedSegments().size(), 0u);  // drawn in the tap's frame
        container->removeFromParent();
    }
}

TEST_F(SketchLayerTest, LeavingTheAreaKeepsTheLastPointAndReEntryDrawsStraightOn) {
    // (500, 140) lies on the straight line from the exit to the re-entry, far from the path the
    // finger took outside the area.
    enabled({Vec2(500, 140), Vec2(500, 60), Vec2(700, 450)}, 3);
    harness->down(400, 140);
    harness->move(400, 60);  // out of the area (below y = 123): nothing
    EXPECT_EQ(sketch->getLastPoint(), Vec2(400, 140));
    // This move passes right over the checkpoint (500, 60), but the path outside the area is not
    // sampled.
    harness->move(600, 60);
    EXPECT_EQ(sketch->getCount(), 0);
    harness->move(600, 140);  // back in: one straight segment from (400, 140)
    // Entry 0 comes from touching down and entry 1 from the re-entry; the moves outside queued
    // nothing.
    ASSERT_EQ(sketch->getQueuedSegments().size(), 2u);
    EXPECT_EQ(sketch->getQueuedSegments().at(1)->pos, Vec2(400, 140));
    EXPECT_EQ(sketch->getQueuedSegments().at(1)->endPos, Vec2(600, 140));
    EXPECT_EQ(sketch->getCount(), 1);
    // The reached (500, 140) has left the front of the list, so (500, 60), 80 away from the new
    // segment, moves up to index 0.
    EXPECT_EQ(sketch->getCheckpoints().at(0)->pos, Vec2(500, 60));
    harness->up(600, 140);
}

TEST_F(SketchLayerTest, TheCoverIsErasedAlongABand54PointsWide) {
    enabled({Vec2(700, 450)}, 1);
    harness->drag(Vec2(350, 300), Vec2(650, 300), 0.3);
    // Segments are queued by the touches and reach the canvas when a frame is drawn, so the pixels
    // can be judged only after one.
    harness->frames(1);
    EXPECT_EQ(coverAlpha(Vec2(500, 300)), 0);
    // The stroke erases 27 to either side of its line. The probes at 25 and 30 stay clear of the
    // edge itself, where rounding to pixels would matter.
    EXPECT_EQ(coverAlpha(Vec2(500, 300 + 25)), 0);
    EXPECT_EQ(coverAlpha(Vec2(500, 300 - 25)), 0);
    EXPECT_EQ(coverAlpha(Vec2(500, 300 + 30)), 255);
    EXPECT_EQ(coverAlpha(Vec2(500, 300 - 30)), 255);
    // The stroke ends at x = 650. This point is 10 beyond it, within the rounding of radius 27;
    // 690 is 40 beyond it, still over the picture but out of reach.
    EXPECT_EQ(coverAlpha(Vec2(660, 300)), 0);  // round end
    EXPECT_EQ(coverAlpha(Vec2(690, 300)), 255);
    EXPECT_FALSE(sketch->isEnded());
}

TEST_F(SketchLayerTest, CompletesExactlyAtTheGoalAndReportsThreeSecondsLater) {
    enabled({Vec2(350, 300), Vec2(450, 300), Vec2(650, 300)}, 2);
    // Touching down on the first checkpoint counts at once. The stop at x = 400 is 50 short of the
    // second one, so the count stays at 1 until the next move.
    harness->down(350, 300);
    EXPECT_EQ(sketch->getCount(), 1);
    EXPECT_TRUE(sketch->isPlayEnabled());
    harness->move(400, 300);
    EXPECT_EQ(sketch->getCount(), 1);
    double done = harness->time();
    harness->move(450, 300);
    EXPECT_EQ(sketch->getCount(), 2);
    EXPECT_FALSE(sketch->isPlayEnabled());
    EXPECT_EQ(sketch->getPaintSound(), -1);
    EXPECT_EQ(paintState(), SoundState::Stopped);
    // The whole finished picture shows at once.
    harness->frames(1);
    EXPECT_EQ(coverAlpha(kCentre), 0);
    // The stroke never came near this corner, so it is clear because finishing removes the whole
    // cover, not because it was erased here.
    EXPECT_EQ(coverAlpha(Vec2(690, 440)), 0);
    harness->move(650, 300);  // play is off: the last checkpoint is never needed
    EXPECT_EQ(sketch->getCount(), 2);
    harness->up(650, 300);

    // The sketch ends 1 second after the goal: not yet two frames before that moment, but surely
    // one frame after it. The report reaches the recorder 3 seconds after the goal, within one and
    // a half frames.
    advanceTo(done + 1 - 2.0 / 60);
    EXPECT_FALSE(sketch->isEnded());
    advanceTo(done + 1 + 1.0 / 60);
    EXPECT_TRUE(sketch->isEnded());
    EXPECT_EQ(effectCount(GameFormatLayer::kSuccessSound), 1u);
    advanceTo(done + 3 + 2.0 / 60);
    ASSERT_EQ(recorder.endedAt.size(), 1u);
    EXPECT_NEAR(recorder.endedAt[0] - done, 3.0, 1.5 / 60);
}

TEST_F(SketchLayerTest, AGoalOutOfReachIsHeldToTheCheckpoints) {
    struct Case {
        int given, used;
    };
    for (Case c : {Case{0, 1}, Case{-3, 1}, Case{3, 3}, Case{99, 3}}) {
        SCOPED_TRACE(c.given);
        // A corrected goal is logged and one in range is not. Without clearing, the message for -3
        // would still be there when 3 expects none.
        harness->clearLogs();
        enabled({Vec2(350, 300), Vec2(450, 300), Vec2(550, 300)}, c.given);
        EXPECT_EQ(sketch->getGoal(), c.used);
        EXPECT_EQ(harness->logged("SketchLayer: goal"), c.given != c.used);
        // The drag crosses all three checkpoints, so even a goal of 3 is met. The ending follows 1
        // second later, hence the wait of 1.1.
        harness->drag(Vec2(300, 300), Vec2(600, 300), 0.2);
        EXPECT_FALSE(sketch->isPlayEnabled());
        wait(1.1);
        EXPECT_TRUE(sketch->isEnded());
        container->removeFromParent();
    }
}

TEST_F(SketchLayerTest, OnlyTheFirstFingerDrawsAndOnlyWhilePlayIsOn) {
    makeSketch({Vec2(400, 300), Vec2(700, 450)}, 2);
    // The touch is exactly on a checkpoint, so play being off is what keeps the count at 0.
    harness->tap(400, 300);
    EXPECT_EQ(sketch->getCount(), 0);
    EXPECT_FALSE(sketch->isDrawing());
    sketch->setPlayEnable(true, false);
    // Play is on now and the touch is again on the checkpoint, which leaves the finger's id, 1
    // instead of 0, as the reason why nothing counts.
    harness->touchDown(1, 400, 300);
    harness->touchMove(1, 410, 300);
    EXPECT_EQ(sketch->getCount(), 0);
    EXPECT_TRUE(calls("playEffect", SketchLayer::kPaintSound).empty());
    harness->touchUp(1, 410, 300);
}

TEST_F(SketchLayerTest, StrokesAreReadInTheLayersSpaceInsideASlidContainer) {
    enabled({Vec2(400, 300), Vec2(700, 450)}, 2, Vec2(-1024, 0));
    // The slide takes the container from x = -1024 to 0 in 1 second, and the wait outlasts it.
    // With the layer then raised by 10, the touch at (400, 310) is the layer's own (400, 300).
    container->runAction(MoveBy::create(1, Vec2(1024, 0)));
    wait(1.1);
    sketch->setPosition(0, 10);
    harness->tap(400, 310);
    EXPECT_EQ(sketch->getCount(), 1);
}

TEST_F(SketchLayerTest, TheScratchSoundStartsWithTheStrokeAndNeverOutlivesIt) {
    enum How { kEnd, kEndWhileOff, kCancel, kDisable, kLostInPause, kLeave };
    const std::pair<How, const char*> cases[] = {
        {kEnd, "touch end"},
        {kEndWhileOff, "touch end after the game switched play off"},
        {kCancel, "touch cancel"},
        {kDisable, "the game switches play off mid-stroke"},
        {kLostInPause, "the pause box opens mid-stroke and resumes the effects"},
        {kLeave, "the activity leaves the screen mid-stroke"},
    };
    for (auto [how, what] : cases) {
        SCOPED_TRACE(what);
        // Otherwise paintState would find the sound of the round before, and the check for None
        // would fail.
        AudioMonitor::clearHistory();
        enabled({Vec2(700, 450)}, 1);
        harness->down(200, 300);  // outside the area: no sound yet
        EXPECT_EQ(paintState(), SoundState::None);
        harness->move(350, 300);
        auto loops = calls("playEffect", SketchLayer::kPaintSound);
        ASSERT_EQ(loops.size(), 1u);
        EXPECT_TRUE(loops[0].loop);
        // Further movement must keep the running loop. The layer holds a single sound id, so a
        // second start would lose track of the first.
        harness->move(380, 300);
        EXPECT_EQ(calls("playEffect", SketchLayer::kPaintSound).size(), 1u);
        EXPECT_EQ(paintState(), SoundState::Playing);
        switch (how) {
            case kEnd:
                harness->up(380, 300);
                break;
            case kEndWhileOff:
                sketch->setPlayEnable(false, false);
                harness->up(380, 300);
                break;
            case kCancel:
                harness->touchCancel(0, 380, 300);
                break;
            case kDisable:
                sketch->setPlayEnable(false, false);
                EXPECT_EQ(paintState(), SoundState::Stopped);
                harness->up(380, 300);
                break;
            case kLostInPause:
                game->menuStopCallback(nullptr);
                harness->frames(1);
                // Paused and stopped are both fine while the box is open. The finger lifts before
                // the resume, which must then not wake the loop of a stroke that is over.
                EXPECT_NE(paintState(), SoundState::Playing);
                harness->up(380, 300);
                game->menuResumeCallback(nullptr);
                harness->frames(1);
                break;
            case kLeave:
                // No touch end has arrived yet, so leaving has to stop the sound by itself. The
                // checks after the switch need a sketch on screen, hence the continue.
                container->removeFromParent();
                EXPECT_EQ(paintState(), SoundState::Stopped);
                harness->up(380, 300);
                continue;
        }
        EXPECT_EQ(paintState(), SoundState::Stopped);
        EXPECT_EQ(sketch->getPaintSound(), -1);
        EXPECT_FALSE(sketch->isDrawing());
        // The next stroke starts the sound again.
        if (!sketch->isPlayEnabled()) sketch->setPlayEnable(true, false);
        harness->down(400, 300);
        EXPECT_EQ(paintState(), SoundState::Playing);
        harness->up(400, 300);
        EXPECT_EQ(paintState(), SoundState::Stopped);
        container->removeFromParent();
    }
}

TEST_F(SketchLayerTest, TheCanvasKeepsItsStrokesAcrossATripToTheBackground) {
    enabled({Vec2(700, 450)}, 1);
    harness->drag(Vec2(350, 300), Vec2(450, 300), 0.2);
    harness->frames(1);
    ASSERT_EQ(coverAlpha(Vec2(400, 300)), 0);
    AppEntry app;
    app.applicationDidEnterBackground();
    harness->frames(5);
    app.applicationWillEnterForeground();
    harness->frames(2);
    EXPECT_EQ(coverAlpha(Vec2(400, 300)), 0);
    // This point is 40 from the stroke's line, beyond the 27 it erases. Cover here and none on the
    // line show that the canvas was neither emptied nor covered afresh.
    EXPECT_EQ(coverAlpha(Vec2(400, 340)), 255);
    EXPECT_EQ(sketch->getCount(), 0);
}

TEST_F(SketchLayerTest, TheScratchSoundIsSilentWhileTheAppIsInTheBackground) {
    enabled({Vec2(700, 450)}, 1);
    harness->down(350, 300);
    harness->frames(1);
    harness->move(380, 300);
    harness->frames(1);
    ASSERT_EQ(paintState(), SoundState::Playing);
    AppEntry app;
    app.applicationDidEnterBackground();
    // The finger is still down, so the loop is paused rather than stopped and goes on in the
    // foreground until the touch ends.
    EXPECT_EQ(paintState(), SoundState::Paused);
    app.applicationWillEnterForeground();
    harness->frames(1);
    EXPECT_EQ(paintState(), SoundState::Playing);
    harness->up(380, 300);
    EXPECT_EQ(paintState(), SoundState::Stopped);
}

}  // namespace
