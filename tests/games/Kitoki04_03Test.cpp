// The five-sketch card game: the checkpoint grid, the shuffled letter order, each card flying
// into its own slot, the 4 s from one sketch's report to the next one's start, and a whole game
// to the ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../framework/GameTest.h"
#include "framework/SketchLayer.h"
#include "games/GameKitoki04_03.h"
#include "nodes/Sprite.h"

using namespace pn;

namespace {

class Kitoki04_03Test : public frame_test::GameTest<GameKitoki04_03> {
  protected:
    SketchLayer* sketch(int i) const {
        Node* layer = game->state().stepLayers[i];
        return layer ? layer->getChildByTag<SketchLayer*>(GameKitoki04_03::kActivityTag) : nullptr;
    }
    // Rubs the whole grid row by row with the first finger.
    void rubAll() {
        for (int r = 0; r < 9; ++r) {
            float y = 530 - 56.0f * static_cast<float>(r);
            drag(Vec2(190, y), Vec2(830, y), 0.2);
        }
    }
    // When the frame reported sketch n done: its card's sound (card_n.mp3) played then.
    double reportedAt(int n) const {
        auto c = calls("playEffect", gameDir + "card_" + std::to_string(n) + ".mp3");
        return c.empty() ? -1 : c.back().time;
    }
    // Plays sketch n (the current one) and waits until the next one is playable.
    void playSketch(int n) {
        ASSERT_NE(sketch(n), nullptr);
        ASSERT_TRUE(sketch(n)->isPlayEnabled());
        rubAll();
        wait(3.1);
        ASSERT_GE(reportedAt(n), 0) << "sketch " << n << " was not reported";
        // The next sketch is playable 4 s after the report; the card has landed 2 s after it.
        advanceTo(reportedAt(n) + (n < 4 ? 4 : 2.1) + 2.0 / 60);
    }
    std::string letter(int i) const {
        return std::string(1, game->state().sketchOrder[static_cast<size_t>(i)]);
    }
};

TEST_F(Kitoki04_03Test, TheGridGivesNinetyFourCheckpointsInRowOrder) {
    auto* g = start("Kitoki04_03");
    const auto& points = g->state().sketchPoints;
    ASSERT_EQ(points.size(), 94u);
    EXPECT_EQ(points.at(0)->pos, Vec2(204 + 56 * 2, 614 - 84));       // row 0 starts at column 2
    EXPECT_EQ(points.at(8)->pos, Vec2(204 + 56 * 1, 614 - 84 - 56));  // row 1 at column 1
    EXPECT_EQ(points.at(93)->pos, Vec2(204 + 56 * 8, 614 - 84 - 56 * 8));
    int perRow[9] = {};
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c)
            perRow[r] += GameKitoki04_03::isCheckpoint(r, c) ? 1 : 0;
    const int expected[9] = {8, 10, 12, 12, 12, 12, 12, 10, 6};
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(perRow[r], expected[r]) << "row " << r;
    ASSERT_NE(sketch(0), nullptr);
    EXPECT_EQ(sketch(0)->getGoal(), 93);
    EXPECT_EQ(g->getItemSlotCount(), 5);
}

TEST_F(Kitoki04_03Test, TheLettersArePlayedInAShuffledPermutation) {
    auto* g = start("Kitoki04_03");
    std::string order = g->state().sketchOrder;
    std::string sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, "abcde");
    // The containers lie each under the one before.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(g->state().stepLayers[i]->getLocalZOrder(), 5 - i);
    // The first sketch is its letter's, playable at once, spoken after 1 s.
    EXPECT_TRUE(sketch(0)->isPlayEnabled());
    EXPECT_EQ(sketch(1), nullptr);
    advanceTo(1.1);
    EXPECT_EQ(calls("play2d", gameDir + "narr_1.mp3").size(), 1u);
    EXPECT_FALSE(Util::getInstance()->isEnglish);
}

TEST_F(Kitoki04_03Test, TheNextSketchStartsFourSecondsAfterTheReport) {
    start("Kitoki04_03");
    wait(1);
    rubAll();
    wait(3.1);
    double reported = reportedAt(0);
    ASSERT_GE(reported, 0);
    // Built 1 s after the report, under the finished one, but not playable yet.
    advanceTo(reported + 1 + 2.0 / 60);
    ASSERT_NE(sketch(1), nullptr);
    EXPECT_FALSE(sketch(1)->isPlayEnabled());
    harness->drag(Vec2(190, 530), Vec2(830, 530), 0.2);  // lands on the finished sketch
    EXPECT_EQ(sketch(1)->getCount(), 0);
    advanceTo(reported + 4 - 2.0 / 60);
    EXPECT_FALSE(sketch(1)->isPlayEnabled());
    EXPECT_TRUE(calls("play2d", gameDir + "narr_" + letter(1) + ".mp3").empty());
    advanceTo(reported + 4 + 2.0 / 60);
    EXPECT_TRUE(sketch(1)->isPlayEnabled());
    EXPECT_EQ(calls("play2d", gameDir + "narr_" + letter(1) + ".mp3").size(), 1u);
    EXPECT_EQ(game->state().stepIndex, 1);
}

TEST_F(Kitoki04_03Test, EachCardFliesIntoItsOwnSlotAndTheGameEnds) {
    auto* g = start("Kitoki04_03_EN");
    EXPECT_TRUE(Util::getInstance()->isEnglish);
    wait(1);
    for (int n = 0; n < 5; ++n) {
        SCOPED_TRACE("sketch " + std::to_string(n));
        playSketch(n);
        if (HasFatalFailure()) return;
        // The card (whatever its letter) went into slot n.
        auto* card = dynamic_cast<Sprite*>(g->getItemSlotLayer()->getChildByTag(10 + n));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->getSpriteFrameName(), letter(n) + ".png");
        EXPECT_EQ(card->getPosition(), g->getItemSlotLayer()->getChildByTag(n)->getPosition());
    }
    EXPECT_EQ(g->getWonItemCount(), 5);
    EXPECT_FALSE(g->isEnding());
    advanceTo(reportedAt(4) + 3 + 2.0 / 60);
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
