// The sticker activity on solid pictures: the 100-point drop, the pick line at y = 120 and the
// action rectangle, single-sticker mode, the reports to the game (once per placement, one
// completion even for quick placements), pulses that do not stack, refused lists and cancels.
#include <gtest/gtest.h>

#include "ActivityFixture.h"
#include "core/Action.h"
#include "framework/StickerLayer.h"

using namespace pn;
using namespace activity_test;

namespace {

// The sound whose plays the tests count with effectCount(): none after a miss in normal mode, one
// when the wrong sticker lands on the answer place in single mode.
const char* const kWrong = "minigame_assets/sound/game_base_6.mp3";
// Recorded in place of a tag when the reported node is null, so that such a report still takes a
// slot in the list.
constexpr int kNull = -1000;

// Also keeps the tags: the completion signal is gone once its frame ends.
struct TagRecorder : Recorder {
    // The base class records first, so its own lists stay complete. The tag is then copied as a
    // number, which can be compared after the node is gone.
    void actionFormat(Node* node) override {
        Recorder::actionFormat(node);
        tags.push_back(node ? node->getTag() : kNull);
    }
    int count(int tag) const {
        int n = 0;
        for (int t : tags)
            n += t == tag;
        return n;
    }
    std::vector<int> tags;
};

class StickerTest : public ActivityTest {
  protected:
    // Stickers i = 0 .. n-1 start at (150 + 200 i, 60); their places are `targets`.
    StickerLayer* make(const std::vector<Vec2>& targets, int only = -1, bool enable = true) {
        // The lists run in parallel: entry i of each belongs to sticker i. They grow together in
        // the loop below, so create() gets equal lengths, which it demands.
        RefVector<Sprite> bar, placed, outlines;
        RefVector<PointNode> starts, places;
        for (size_t i = 0; i < targets.size(); ++i) {
            bar.pushBack(solidSprite(90, 90, Color4B(0, 120, 255, 255)));
            Sprite* look = solidSprite(110, 110, Color4B(255, 120, 0, 255));
            // The reports carry this tag, so 100 and 101 in the recorded list mean that stickers 0
            // and 1 were placed.
            look->setTag(100 + static_cast<int>(i));
            placed.pushBack(look);
            outlines.pushBack(solidSprite(110, 110, Color4B(0, 0, 0, 60)));
            starts.pushBack(PointNode::createWithPos(Vec2(150 + 200.0f * i, 60)));
            places.pushBack(PointNode::createWithPos(targets[i]));
        }
        layer = embed(StickerLayer::create(solidSprite(1024, 614, Color4B(230, 230, 230, 255)),
                                           Color4B(0, 0, 0, 153), bar, placed, outlines, starts,
                                           places, only));
        // create() returns null for lists it refuses, so the layer is checked before use.
        if (layer) layer->setDelegate(&reports);
        if (layer && enable) layer->setPlayEnable(true, false);
        return layer;
    }
    Vec2 start(size_t i) const { return layer->getStartPlaces().at(i)->pos; }
    // Picks sticker i from the bar, moves it to `to` and lets go; `frames` frames run after.
    void drop(size_t i, Vec2 to, int frames = 1) {
        Vec2 from = start(i);
        // One frame runs after the press and another after the move, so pick, drag and release do
        // not fall into the same frame.
        harness->down(from.x, from.y);
        harness->frames(1);
        harness->move(to.x, to.y);
        harness->frames(1);
        harness->up(to.x, to.y);
        harness->frames(frames);
    }
    int completions() const { return reports.count(StickerLayer::kAllPlacedTag); }

    TagRecorder reports;
    StickerLayer* layer = nullptr;
};

TEST_F(StickerTest, ADropCountsUpToAHundredPointsFromThePlace) {
    const Vec2 place(500, 400);
    // The limit is the straight distance and includes 100 itself: (60, 80) gives the root of 3600
    // + 6400 = 100 and is placed, while (61, 80) gives about 100.6 and goes back.
    struct Case {
        Vec2 offset;
        bool placed;
    } cases[] = {{{100, 0}, true},  {{0, -100}, true},  {{60, 80}, true},
                 {{101, 0}, false}, {{0, -101}, false}, {{61, 80}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset.x << ", " << c.offset.y);
        // The second sticker is not dropped, so one placement leaves the game unfinished and the
        // count at 1 of 2.
        make({place, Vec2(800, 400)});
        drop(0, place + c.offset, 40);
        Sprite* bar = layer->getBarStickers().at(0);
        Sprite* look = layer->getPlacedStickers().at(0);
        EXPECT_EQ(layer->getSelected(), -1);
        if (c.placed) {
            EXPECT_EQ(layer->getCount(), 1);
            EXPECT_EQ(bar->getTag(), StickerLayer::kPlaced);
            EXPECT_EQ(look->getPosition(), place);
            EXPECT_TRUE(look->isVisible());
            EXPECT_EQ(layer->getOutlines().at(0)->getOpacity(), 0);
        } else {
            EXPECT_EQ(layer->getCount(), 0);
            EXPECT_EQ(bar->getTag(), StickerLayer::kToPlace);
            EXPECT_FALSE(look->isVisible());
            EXPECT_TRUE(bar->isVisible());
            // After a miss the bar sticker has to be back at its start with its old drawing order,
            // ready for another pick; the 40 frames above leave time for the way back.
            EXPECT_EQ(bar->getPosition(), start(0));
            EXPECT_EQ(bar->getLocalZOrder(), 0);
        }
        EXPECT_EQ(effectCount(kWrong), 0u);  // normal mode: no miss sound
        // Takes this case's nodes out before the next pass builds a new layer.
        container->removeFromParent();
    }
}

TEST_F(StickerTest, PicksAtOrBelowTheBarLineAndAsksTheActionRectangleFirst) {
    make({Vec2(500, 400)});
    // The bar sticker at (150, 60) reaches from y = 15 to 105; move it up so it spans the line.
    layer->getBarStickers().at(0)->setPositionY(100);
    harness->down(150, 120.5f);  // above the line: claimed, nothing taken
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), -1);
    harness->up(150, 120.5f);
    harness->down(150, 120);
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), 0);
    harness->up(150, 120);
    harness->frames(10);

    // The rectangle spans y = 110 to 614, so the press that picked the sticker a moment ago now
    // lies inside it. The rectangle wins: nothing is selected and a null node is reported.
    layer->setActionTouchRect(Rect(0, 110, 1024, 504));
    harness->down(150, 120);
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), -1);
    // The whole list is compared, which also shows that the earlier presses and releases reported
    // nothing.
    EXPECT_EQ(reports.tags, std::vector<int>{kNull});
    harness->up(150, 120);
}

TEST_F(StickerTest, SingleModeSoundsTheMissForAnotherStickerOnTheAnswerPlace) {
    const Vec2 answer(500, 400);
    // All three stickers share one place and only index 1 is the answer, so a refusal there
    // depends on which sticker it is, not on where it falls.
    make({answer, answer, answer}, 1);
    EXPECT_EQ(layer->getBar()->getContentSize().height, StickerLayer::kSingleBarHeight);
    // 20 points is well inside the 100-point limit, so the distance cannot be the cause of the
    // miss.
    drop(0, answer + Vec2(20, 0), 20);
    EXPECT_EQ(effectCount(kWrong), 1u);
    EXPECT_EQ(layer->getCount(), 0);
    EXPECT_EQ(layer->getBarStickers().at(0)->getPosition(), start(0));
    drop(2, Vec2(800, 300), 20);  // elsewhere: back without a sound
    EXPECT_EQ(effectCount(kWrong), 1u);

    drop(1, answer);
    // The count rises within the one frame that drop() runs, before the bounce has ended.
    EXPECT_EQ(layer->getCount(), 1);
    wait(0.6);  // the bounce, then the completion
    EXPECT_TRUE(layer->isComplete());
    EXPECT_FALSE(layer->isPlayEnabled());
    wait(2.1);  // bar: 1 s, fade 1 s, then the frame's end
    EXPECT_EQ(layer->getBar()->getOpacity(), 0);
    EXPECT_EQ(layer->getBarStickers().at(0)->getOpacity(), 0);
    EXPECT_TRUE(layer->isEnded());
}

TEST_F(StickerTest, EachPlacementIsReportedOnceAndTheEndOnlyOnce) {
    make({Vec2(300, 400), Vec2(700, 400)});
    // Both tests that count the completion signal make this call before their first drop.
    layer->setActionCallBack();
    drop(0, Vec2(300, 400));
    drop(1, Vec2(700, 400));  // less than 0.5 s after the first: both settle with count 2
    // The placements are reported at the drop, while the completion has to wait for the bounce and
    // is not in the list yet.
    EXPECT_EQ(reports.tags, (std::vector<int>{100, 101}));
    wait(0.6);
    // Both stickers settle when the count is already 2, so a plain check of the count at each
    // settling would signal the end twice.
    EXPECT_EQ(reports.tags, (std::vector<int>{100, 101, StickerLayer::kAllPlacedTag}));
    // The long wait gives a second completion time to show up before the counts are checked.
    wait(5);
    EXPECT_EQ(completions(), 1);
    EXPECT_EQ(reports.ended.size(), 1u);
    EXPECT_EQ(effectCount(GameFormatLayer::kSuccessSound), 1u);
}

TEST_F(StickerTest, SingleModeEndsOnceWhenAWrongDropFollowsTheRightOne) {
    const Vec2 answer(500, 400);
    make({answer, answer}, 0);
    layer->setActionCallBack();
    drop(0, answer);
    drop(1, answer);  // its return checks for completion at once
    wait(5);
    EXPECT_EQ(completions(), 1);
    EXPECT_EQ(reports.ended.size(), 1u);
}

TEST_F(StickerTest, RepeatedRestartsLeaveOnePulsePerSticker) {
    make({Vec2(300, 400), Vec2(500, 400), Vec2(700, 400)});
    for (int i = 0; i < 3; ++i)
        layer->callBack(layer->getBarStickers().at(0), 2);
    harness->frames(1);
    // Each restart has to replace the running pulse: three restarts that merely added one would
    // leave several actions on a sticker.
    for (Sprite* bar : layer->getBarStickers())
        EXPECT_EQ(bar->getNumberOfRunningActions(), 1u);
}

TEST_F(StickerTest, RefusesListsThatDoNotFit) {
    // The refusal depends on the list lengths and the index, so blank sprites are enough here.
    auto sprites = [](size_t n) {
        RefVector<Sprite> out;
        for (size_t i = 0; i < n; ++i)
            out.pushBack(Sprite::create());
        return out;
    };
    auto places = [](size_t n) {
        RefVector<PointNode> out;
        for (size_t i = 0; i < n; ++i)
            out.pushBack(PointNode::create());
        return out;
    };
    // With two stickers the valid indices are 0 and 1, so 2 is the first one refused. The last two
    // rows use an acceptable index, which leaves the lengths as the only cause.
    struct Case {
        size_t bar, placed, outlines, starts, targets;
        int only;
        const char* logged;
    } cases[] = {
        {2, 2, 2, 2, 2, 2, "only index 2 is outside"},
        {2, 2, 2, 2, 2, 7, "only index 7 is outside"},
        {3, 2, 3, 3, 3, -1, "lists differ in length"},
        {3, 3, 3, 3, 2, 0, "lists differ in length"},
    };
    for (const Case& c : cases) {
        // Two rows expect the same text, so the log is emptied to keep an earlier case's message
        // from satisfying a later one.
        harness->clearLogs();
        EXPECT_EQ(StickerLayer::create(Sprite::create(), Color4B(0, 0, 0, 255), sprites(c.bar),
                                       sprites(c.placed), sprites(c.outlines), places(c.starts),
                                       places(c.targets), c.only),
                  nullptr);
        EXPECT_TRUE(harness->logged(c.logged)) << c.logged;
    }
    // Index 1 is the last valid one for two stickers, the counterpart to the refused 2.
    EXPECT_NE(StickerLayer::create(Sprite::create(), Color4B(0, 0, 0, 255), sprites(2), sprites(2),
                                   sprites(2), places(2), places(2), 1),
              nullptr);
}

TEST_F(StickerTest, ACancelledDragSendsTheStickerBack) {
    make({Vec2(500, 400)});
    // The gesture is written out because drop() ends with a release, and this one has to end with
    // a cancel.
    harness->down(start(0).x, start(0).y);
    harness->frames(1);
    harness->move(500, 400);
    harness->frames(1);
    harness->touchCancel(0, 500, 400);  // on its place, but the finger is gone
    harness->frames(20);
    EXPECT_EQ(layer->getSelected(), -1);
    EXPECT_EQ(layer->getCount(), 0);
    EXPECT_FALSE(layer->getPlacedStickers().at(0)->isVisible());
    EXPECT_EQ(layer->getBarStickers().at(0)->getPosition(), start(0));
    // A full drop afterwards shows that the cancel left the sticker free to be picked and placed
    // again.
    drop(0, Vec2(500, 400));
    EXPECT_EQ(layer->getCount(), 1);
}

TEST_F(StickerTest, ADraggedStickerPulsesNearItsPlace) {
    make({Vec2(500, 400)});
    harness->down(start(0).x, start(0).y);
    harness->frames(1);
    // The place is (500, 400), so this point is exactly 100 away and counts as near; 299 in the
    // next move is 101 away and does not. Dragging thus has the same limit as dropping.
    harness->move(500, 300);
    harness->frames(1);
    EXPECT_TRUE(layer->isNear());
    harness->move(500, 299);
    harness->frames(1);
    EXPECT_FALSE(layer->isNear());
    // Leaving the range also has to end the pulse, so no action may remain on the sticker's placed
    // picture.
    EXPECT_EQ(layer->getPlacedStickers().at(0)->getNumberOfRunningActions(), 0u);
    harness->up(500, 299);
}

}  // namespace
