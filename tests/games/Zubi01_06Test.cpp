// The seesaw balance and measuring game on the demo content: the weights, the balance reached
// by a drop or by a lift, seats, where a seated friend is taken, the stick's reach and a whole
// game to the ending.
#include <algorithm>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_06.h"

using namespace pn;

namespace {

using G = GameZubi01_06;
const Vec2 kOnTheRightEnd(650, 380);
const Vec2 kAway(300, 100);

class Zubi01_06Test : public frame_test::GameTest<GameZubi01_06> {
  protected:
    G* start(const std::string& key = "Zubi01_06") {
        G* g = GameTest::start(key);
        advanceTo(0.2);
        return g;
    }
    Vec2 standing(int i) const {
        Rect box = game->state().candidates.at(static_cast<size_t>(i))->getBoundingBox();
        return Vec2(box.getMidX(), box.getMidY());
    }
    // Where the seated twin of candidate i shows, in scene coordinates.
    Vec2 drawnTwin(int i, float up = 0.5f) const {
        Node* twin = game->state().twins.at(static_cast<size_t>(i));
        Rect box = twin->getBoundingBox();
        return game->state().plank->convertToWorldSpace(
            Vec2(box.getMidX(), box.getMinY() + up * box.size.height));
    }
    void seatOne(int i) {
        drag(standing(i), kOnTheRightEnd);
        wait(2.2);
    }
    float rotation() const { return game->state().plank->getRotation(); }
    // Fills every outline of the round shown.
    void measure() {
        const float H = 614;
        for (size_t o = 0; o < game->state().outlines.size(); ++o) {
            drag(Vec2(512, H - 550), game->state().outlines.at(o)->getPosition());
            wait(0.1);
        }
    }
};

TEST_F(Zubi01_06Test, TheWeightOnTheRightTiltsOrBalancesTheSeesaw) {
    const struct {
        std::vector<int> seated;
        int weight;
        float rotation;
        bool balanced;
    } cases[] = {{{0, 1, 2}, 3, -10, false}, {{3, 0, 1}, 4, 0, true}, {{0, 1, 2, 3}, 5, 10, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        G* g = start();
        EXPECT_FLOAT_EQ(rotation(), -10);
        ASSERT_TRUE(g->isPlayEnabled());
        for (int i : c.seated)
            seatOne(i);
        EXPECT_EQ(g->state().rightWeight, c.weight);
        // (the count starts again for the measuring once balanced)
        if (!c.balanced) {
            EXPECT_EQ(g->state().count, static_cast<int>(c.seated.size()));
        }
        EXPECT_NEAR(rotation(), c.rotation, 0.01f);
        EXPECT_EQ(g->state().balanced, c.balanced);
        EXPECT_EQ(g->isPlayEnabled(), !c.balanced);
        for (int i : c.seated) {
            EXPECT_FALSE(g->state().candidates.at(static_cast<size_t>(i))->isVisible());
            EXPECT_TRUE(g->state().twins.at(static_cast<size_t>(i))->isVisible());
            EXPECT_GE(g->seatOf(i), 0);
        }
    }
}

TEST_F(Zubi01_06Test, LiftingOneOffAnOverWeightSeesawBalancesItOnceAndTheMeasuringLayerArrives) {
    G* g = start();
    for (int i : {0, 1, 2, 3})
        seatOne(i);
    ASSERT_EQ(g->state().rightWeight, 5);
    int light = 0;
    drag(drawnTwin(light), kAway);
    EXPECT_TRUE(g->state().lifted);
    EXPECT_EQ(g->state().rightWeight, 4);
    EXPECT_TRUE(g->state().balanced);
    EXPECT_FALSE(g->isPlayEnabled());
    // The drop's bounce ends without turning play on; nothing else can be dropped.
    wait(1.1);
    EXPECT_FALSE(g->isPlayEnabled());
    drag(standing(light), kOnTheRightEnd);
    EXPECT_EQ(g->state().rightWeight, 4);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_yaho.mp3"), 1u);
    wait(5.5);
    EXPECT_EQ(effects(kit::kSuccessSound), 1u);
    EXPECT_FLOAT_EQ(g->state().measuringLayer->getPositionX(), 0);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_EQ(g->state().seesawLayer, nullptr);
    EXPECT_FALSE(g->state().seesawPhase);
    wait(3);
    EXPECT_FLOAT_EQ(g->state().measuringLayer->getPositionX(), 0);
    EXPECT_EQ(g->state().count, 0);
}

TEST_F(Zubi01_06Test, SeatsFillFromTheLowestFreeOneAndASeatedFriendIsTakenWhereItShows) {
    G* g = start();
    for (int i : {0, 1, 2})
        seatOne(i);
    for (int i : {0, 1, 2})
        EXPECT_EQ(g->seatOf(i), i);
    // Taken by the top of its twin on the tilted plank, above its upright place.
    Vec2 top = drawnTwin(1, 0.97f);
    ASSERT_FALSE(g->state().candidates.at(1)->getBoundingBox().containsPoint(top));
    drag(top, kAway);
    EXPECT_EQ(g->seatOf(1), -1);
    EXPECT_EQ(g->state().rightWeight, 2);
    EXPECT_EQ(g->state().count, 2);
    EXPECT_EQ(g->state().seats[1].state, G::kSeatFree);
    wait(1.1);
    // The heavy one takes the freed seat, not the last one.
    drag(standing(3), kOnTheRightEnd);
    EXPECT_EQ(g->seatOf(3), 1);
    EXPECT_EQ(g->state().candidates.at(3)->getTag(), 2 + 20);
    EXPECT_EQ(g->state().rightWeight, 4);
}

TEST_F(Zubi01_06Test, ACandidateCaughtWhileBouncingHomeStaysUnderTheFinger) {
    G* g = start();
    drag(standing(0), kAway);
    wait(0.3);
    down(standing(0));
    move(Vec2(600, 200));
    wait(1);
    Node* who = g->state().candidates.at(0);
    // Held centred on the finger (0.45 of its 140-point picture below it), not bounced on.
    EXPECT_NEAR(who->getPositionX(), 600, 0.01f);
    EXPECT_NEAR(who->getPositionY(), 200 - 0.45f * 140, 0.01f);
    up(Vec2(600, 200));
}

TEST_F(Zubi01_06Test, TheStickReachesFiftyPointsAndIsTakenOnlyLowDown) {
    G* g = start();
    for (int i : {3, 0, 1})
        seatOne(i);
    wait(5);
    ASSERT_TRUE(g->isPlayEnabled());
    Sprite* stick = g->state().stick;
    const Vec2 home = stick->getPosition();
    Vec2 outline = g->state().outlines.at(0)->getPosition();
    drag(home, outline + Vec2(0, 50.01f));
    EXPECT_EQ(g->state().count, 0);
    EXPECT_EQ(stick->getPosition(), home);
    EXPECT_EQ(stick->getTag(), G::kStickTag);
    drag(home, outline + Vec2(30, 40));
    EXPECT_EQ(g->state().count, 1);
    EXPECT_EQ(g->state().outlines.at(0)->getTag(), G::kOutlineFilled);
    EXPECT_EQ(effects("minigame_assets/game_Zubi01_06/snd_1.mp3"), 1u);
    EXPECT_FLOAT_EQ(stick->getScale(), 1.2f);

    // Lifted above the strip, the stick cannot be taken at y 151, and can at 150.
    stick->setPosition(512, 160);
    down(Vec2(512, 151));
    EXPECT_EQ(stick->getTag(), G::kStickTag);
    up(Vec2(512, 151));
    down(Vec2(512, 150));
    EXPECT_EQ(stick->getTag(), G::kStickHeld);
    keyBack();  // a cancel: the stick goes home
    EXPECT_EQ(stick->getTag(), G::kStickTag);
    EXPECT_EQ(stick->getPosition(), home);
}

TEST_F(Zubi01_06Test, AWholeEnglishGameBalancesThenMeasuresThreeObjectsAndEnds) {
    G* g = start("Zubi01_06_EN");
    EXPECT_TRUE(g->isEnglish());
    for (int i : {0, 3, 1})
        seatOne(i);
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/wabo_yaho.mp3"), 1u);
    wait(5);
    std::vector<int> sets;
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        ASSERT_TRUE(g->isPlayEnabled());
        sets.push_back(g->objectSet());
        size_t n = g->state().outlines.size();
        measure();
        EXPECT_EQ(g->state().round, r + 1);
        EXPECT_FALSE(g->isPlayEnabled());
        EXPECT_GE(effects("minigame_assets/game_Zubi01_06_EN/snd_" + std::to_string(n) + ".mp3"),
                  1u);
        if (r < 2) wait(5.1);
    }
    std::sort(sets.begin(), sets.end());
    EXPECT_EQ(sets, (std::vector<int>{0, 1, 2}));
    wait(5.1);
    EXPECT_TRUE(g->isEnding());
    // The play field is gone: touches on the ending find nothing to take.
    drag(Vec2(400, 57), Vec2(300, 300));
    tap(Vec2(512, 57));
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
