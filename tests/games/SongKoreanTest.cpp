// The Korean song bubble games on the demo content: bubbles and their pops (late ones, the last
// item), the slide to the lines, right, wrong, loose and vertical lines, and both content keys.
#include <gtest/gtest.h>

#include <cmath>

#include "../framework/GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameSongKorean.h"

using namespace pn;
using frame_test::GameTest;

namespace {

using G = GameSongKorean;

template <class Game>
class SongTest : public GameTest<Game> {
  protected:
    using GameTest<Game>::game;
    using GameTest<Game>::harness;
    const G::State& s() const { return game->state(); }

    static Vec2 centreOf(Sprite* bubble) {
        const Vec2 local = bubble->getPosition() +
                           Vec2(0, bubble->getContentSize().height * bubble->getScale() / 2);
        return bubble->getParent()->convertToWorldSpace(local);
    }
    // A bubble on the screen of `item` (any when -1), or null.
    Sprite* bubbleOf(int item) const {
        for (Sprite* b : s().bubbles)
            if ((item < 0 || b->getTag() == item) && centreOf(b).y > 0 && centreOf(b).y < 600)
                return b;
        return nullptr;
    }
    void popBubble(Sprite* bubble, int finger = 0) {
        const Vec2 at = centreOf(bubble);
        harness->touchDown(finger, at.x, at.y);
        harness->touchUp(finger, at.x, at.y);
    }
    // Pops every bubble as it shows until `stop` holds (checked each frame); false on time-out.
    bool popUntil(const std::function<bool()>& stop, double seconds = 200) {
        for (int f = 0; f < seconds * 60; ++f) {
            if (stop()) return true;
            if (Sprite* b = bubbleOf(-1)) popBubble(b);
            harness->frames(1);
        }
        return stop();
    }
    void untilLines() {
        ASSERT_TRUE(popUntil([this] { return s().phase == G::kLines; }));
        for (int f = 0; f < 60 * 10 && !game->canPlay(); ++f)
            harness->frames(1);
        ASSERT_TRUE(game->canPlay());
    }
    Vec2 dot(bool top, int k) const {
        Sprite* d = (top ? s().topDots : s().bottomDots).at(static_cast<size_t>(k));
        return d->getParent()->convertToWorldSpace(d->getPosition());
    }
    std::vector<DrawNode*> lines() const { return harness->template findAllType<DrawNode>(game); }
};

using Song01Test = SongTest<GameSongKorean01>;
using Song02Test = SongTest<GameSongKorean02>;

TEST_F(Song01Test, BubblesRiseInGroupsOfFiveForTheCurrentItem) {
    start("SongKorean01");
    wait(0.9);
    EXPECT_TRUE(s().bubbles.empty());
    wait(0.2);
    ASSERT_EQ(s().bubbles.size(), 1u);
    Sprite* first = s().bubbles.at(0);
    EXPECT_EQ(first->getTag(), 0);
    EXPECT_LT(first->getPositionY(), 0);  // starts below the screen
    EXPECT_TRUE(first->getScale() == 1.0f || std::fabs(first->getScale() - 0.9f) < 1e-5f ||
                std::fabs(first->getScale() - 0.8f) < 1e-5f ||
                std::fabs(first->getScale() - 0.7f) < 1e-5f);
    // Looks of the group follow the pattern: three of letter b and two of letter a.
    wait(5);  // 6.1 s: five bubbles out, the first two have reached the top and gone
    EXPECT_EQ(s().bubbles.size(), 3u);
    EXPECT_EQ(s().currentItem, 1);
    EXPECT_TRUE(s().groupPause);
    int b = 0;
    for (int k = 0; k < G::kGroupSize; ++k)
        b += s().pattern[k];
    EXPECT_EQ(b, 3);
}

TEST_F(Song01Test, LateBubblesStillCountAndCanWinTheirItem) {
    start("SongKorean01");
    // Four of item 0's five bubbles popped as they come, the fifth left rising.
    int popped = 0;
    for (int f = 0; f < 60 * 8 && popped < 4; ++f) {
        if (Sprite* b = bubbleOf(0); b && s().bubbleNumber < 4) {
            popBubble(b);
            ++popped;
        }
        harness->frames(1);
    }
    ASSERT_EQ(popped, 4);
    EXPECT_EQ(s().popCounts[0], 4);
    for (int f = 0; f < 60 * 5 && s().currentItem == 0; ++f)
        harness->frames(1);
    ASSERT_EQ(s().currentItem, 1);
    Sprite* late = bubbleOf(0);
    ASSERT_NE(late, nullptr);
    popBubble(late);
    EXPECT_EQ(s().popCounts[0], 5);
    EXPECT_EQ(s().wonCount, 1);
    EXPECT_EQ(effects(game->getGameDirectory() + "card_0.mp3"), 1u);
    EXPECT_EQ(late->getTag(), G::kPopped);
    EXPECT_EQ(s().bubbles.getIndex(late), -1);
}

TEST_F(Song01Test, TheLastItemKeepsItsCountAcrossItsGroups) {
    start("SongKorean01");
    ASSERT_TRUE(popUntil([this] { return s().wonCount == 6; }));
    int last = -1;
    for (int item = 0; item < G::kItems; ++item)
        if (s().popCounts[item] < G::kPopsToWin) last = item;
    ASSERT_GE(last, 0);
    for (int f = 0; f < 60 * 10 && s().currentItem != last; ++f)
        harness->frames(1);
    ASSERT_EQ(s().currentItem, last);
    EXPECT_EQ(s().popCounts[last], 0);  // reset as it became current
    // Two pops of the last item, then its next group comes without a reset.
    int popped = 0;
    for (int f = 0; f < 60 * 10 && popped < 2; ++f) {
        if (Sprite* b = bubbleOf(last)) {
            popBubble(b);
            ++popped;
        }
        harness->frames(1);
    }
    ASSERT_EQ(s().popCounts[last], 2);
    for (int f = 0; f < 60 * 10 && !s().groupPause; ++f)
        harness->frames(1);
    ASSERT_TRUE(s().groupPause);
    EXPECT_EQ(s().currentItem, last);
    EXPECT_EQ(s().popCounts[last], 2);

    ASSERT_TRUE(popUntil([this] { return s().phase == G::kLines; }, 30));
    EXPECT_EQ(s().wonCount, 7);
    EXPECT_TRUE(s().bubbles.empty());
    EXPECT_FALSE(game->canPlay());
    // The twinkle after 2 s, the lines built after 1 s, the slide at 5 s with the slots hidden.
    wait(5.5);
    EXPECT_EQ(game->getWonItemCount(), 7);  // the last one has flown into its slot
    EXPECT_FALSE(game->getItemSlotLayer()->isVisible());
    wait(0.6);
    EXPECT_EQ(s().bubbleLayer, nullptr);
    EXPECT_FLOAT_EQ(s().lineLayer->getPositionX(), 0);
    EXPECT_TRUE(game->canPlay());
    EXPECT_EQ(s().topDots.size(), 5u);
}

TEST_F(Song01Test, AnyFingerPopsButOnlyTheFirstDrawsLines) {
    start("SongKorean01");
    wait(2);
    Sprite* b = bubbleOf(-1);
    ASSERT_NE(b, nullptr);
    popBubble(b, 3);
    EXPECT_EQ(s().popCounts[0], 1);

    untilLines();
    const Vec2 top = dot(true, 0);
    harness->touchDown(2, top.x, top.y);
    EXPECT_EQ(s().line, nullptr);
    harness->touchUp(2, top.x, top.y);
}

TEST_F(Song01Test, RightLinesStayWrongAndLooseOnesGoBack) {
    start("SongKorean01");
    untilLines();

    // A wrong dot: the cross over its picture, the sound, and the line retracts.
    drag(dot(true, 0), dot(false, 1));
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    ASSERT_NE(s().wrongMark, nullptr);
    EXPECT_FLOAT_EQ(s().wrongMark->getPositionX(), s().bottomDots.at(1)->getPositionX());
    EXPECT_FALSE(game->canPlay());
    wait(0.3);
    EXPECT_EQ(s().line, nullptr);
    EXPECT_EQ(s().selectedDot, -1);
    EXPECT_TRUE(game->canPlay());
    EXPECT_TRUE(lines().empty());

    // Empty ground: only the retraction.
    drag(dot(true, 1), Vec2(20, 300));
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    wait(0.3);
    EXPECT_TRUE(lines().empty());

    // Right lines stay, their dots are taken.
    const size_t rings = effects("minigame_assets/sound/ui_base_4.mp3");
    for (int k = 0; k < 4; ++k)
        drag(dot(true, k), dot(false, k));
    EXPECT_EQ(s().wonCount, 4);
    EXPECT_EQ(effects("minigame_assets/sound/ui_base_4.mp3"), rings + 4);
    wait(0.5);
    ASSERT_EQ(lines().size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(s().topDots.at(k)->getTag(), G::kMatched);
        EXPECT_EQ(s().bottomDots.at(k)->getTag(), G::kMatched);
    }
    // A taken top dot starts nothing.
    drag(dot(true, 0), dot(false, 4));
    EXPECT_EQ(s().wonCount, 4);

    drag(dot(true, 4), dot(false, 4));
    EXPECT_EQ(s().wonCount, 5);
    EXPECT_FALSE(game->canPlay());
    wait(4.8);
    EXPECT_FALSE(game->isEnding());
    EXPECT_EQ(lines().size(), 5u);
    wait(0.3);
    EXPECT_TRUE(game->isEnding());
}

TEST_F(Song01Test, AVerticalLooseLineRetractsWithoutDividingByZero) {
    start("SongKorean01");
    untilLines();
    const Vec2 top = dot(true, 2);
    down(top);
    move(Vec2(top.x, top.y - 100));  // between the rows: no bottom dot catches it
    up(Vec2(top.x, top.y - 100));
    ASSERT_NE(s().line, nullptr);
    harness->frames(3);
    ASSERT_NE(s().line, nullptr);
    const auto segments = s().line->getSegments();
    ASSERT_EQ(segments.size(), 1u);
    for (const Vec2& p : {segments[0].from, segments[0].to}) {
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        EXPECT_FLOAT_EQ(p.x, s().topDots.at(2)->getPositionX());
    }
    // Moving up towards the dot, by 2 x timer x the distance.
    EXPECT_GT(segments[0].from.y, s().lastPoint.y);
    wait(0.2);
    EXPECT_EQ(s().line, nullptr);
    EXPECT_TRUE(game->canPlay());
}

TEST_F(Song01Test, APauseDuringALineSendsItBack) {
    start("SongKorean01");
    untilLines();
    down(dot(true, 3));
    move(Vec2(500, 300));
    ASSERT_NE(s().line, nullptr);
    keyBack();  // the pause box cancels the touch
    EXPECT_TRUE(game->isPaused());
    wait(0.5);
    keyBack();
    wait(0.5);
    EXPECT_EQ(s().line, nullptr);
    EXPECT_TRUE(game->canPlay());
}

TEST_F(Song02Test, TheSecondSongReadsItsOwnDirectory) {
    start("SongKorean02");
    EXPECT_EQ(game->getGameDirectory(), "minigame_assets/game_SongKorean02/");
    EXPECT_EQ(game->getDescription(), "GameSongKorean02");
    EXPECT_FALSE(game->isEnglish());
    untilLines();
    for (int k = 0; k < G::kPairs; ++k)
        this->drag(dot(true, k), dot(false, k));
    this->wait(5.1);
    EXPECT_TRUE(game->isEnding());
    EXPECT_EQ(game->getWonItemCount(), 7);
}

}  // namespace
