// The counting friends game on the demo content: launches from the box along the arc, cookies
// fed in counting order (reach, wrong feedback, cancelled drags), the fed cookie leaving the
// lists, and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "audio/AudioMonitor.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_02.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace {

class Zubi01_02Test : public frame_test::GameTest<GameZubi01_02> {
  protected:
    GameZubi01_02* start(const std::string& key = "Zubi01_02") { return GameTest::start(key); }
    std::string dir() const { return gameDir; }

    Vec2 boxCentre() const {
        Sprite* box = game->state().box;
        return box->getPosition() + Vec2(0, box->getContentSize().height / 2);
    }
    Vec2 place(size_t i) const { return game->state().places.at(i)->getPosition(); }
    Vec2 cookie(size_t i) const { return game->state().cookies.at(i)->getPosition(); }

    // One tap on the box and the whole flight.
    void launchOne() {
        tap(boxCentre());
        wait(2.5);
    }
    // All ten friends out, then on to the moment the tray has faded in.
    void launchAll() {
        advanceTo(0.5);
        for (int n = 0; n < 10; ++n)
            launchOne();
        wait(7.2);
        ASSERT_FALSE(game->state().launchPhase);
        ASSERT_TRUE(game->isPlayEnabled());
    }
    void feedNext() { drag(cookie(0), place(static_cast<size_t>(game->state().count))); }
};

TEST_F(Zubi01_02Test, FriendsLandInCountingOrderWithTheirShuffledPictures) {
    GameZubi01_02* g = start();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getItemSlotCount(), 0);
    const auto& pictures = g->state().pictures;
    ASSERT_EQ(pictures.size(), 10u);
    EXPECT_EQ(std::set<int>(pictures.begin(), pictures.end()).size(), 10u);
    EXPECT_EQ(place(0), Vec2(170, g->visibleHeight() - 209));
    EXPECT_EQ(place(4), Vec2(846, g->visibleHeight() - 209));
    EXPECT_EQ(place(5), Vec2(170, g->visibleHeight() - 373));

    advanceTo(0.5);
    for (size_t i = 0; i < 10; ++i) {
        auto* figure = dynamic_cast<SkeletonAnimation*>(g->state().friends.at(i));
        ASSERT_NE(figure, nullptr);
        EXPECT_EQ(figure->getSkeletonFile(), dir() + "a_" + std::to_string(pictures[i]) + ".json");
        EXPECT_FALSE(figure->isVisible());
        launchOne();
        EXPECT_TRUE(figure->isVisible());
        EXPECT_EQ(figure->getPosition(), place(i)) << "friend " << i;
        EXPECT_EQ(figure->getRotation(), 0);
        // After the tenth the count starts again for the feeding (built 1.5 s later).
        if (i < 9) {
            EXPECT_EQ(g->state().count, static_cast<int>(i) + 1);
        }
        EXPECT_EQ(effects(dir() + "44_" + std::to_string(i + 1) + ".mp3"), 1u);
    }
    EXPECT_FALSE(g->state().launchPhase);
}

TEST_F(Zubi01_02Test, TheBoxLaunchesOnItsPressAndTheFlightIgnoresTouches) {
    GameZubi01_02* g = start();
    advanceTo(0.5);
    ASSERT_NE(g->state().arrow, nullptr);
    // A press outside the box does nothing; a press on it launches wherever it is lifted.
    tap(Vec2(100, 100));
    wait(0.3);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_NE(g->state().arrow, nullptr);
    drag(boxCentre(), Vec2(900, 500));
    EXPECT_EQ(g->state().arrow, nullptr);
    EXPECT_EQ(effects(dir() + "snd_click.mp3"), 1u);
    wait(0.15);
    EXPECT_FALSE(g->isPlayEnabled());
    Node* flier = g->state().friends.at(0);
    EXPECT_TRUE(flier->isVisible());
    EXPECT_NE(flier->getPosition(), place(0));  // on its arc

    // The flight sound loops until the landing stops it by its id.
    auto started = calls("playEffect", dir() + "snd_move.mp3");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_TRUE(started[0].loop);
    tap(boxCentre());  // during the flight: ignored
    EXPECT_EQ(effects(dir() + "snd_click.mp3"), 1u);
    EXPECT_TRUE(calls("stopEffect").empty());
    wait(2);
    EXPECT_EQ(g->state().count, 1);
    auto stopped = calls("stopEffect");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].id, started[0].id);
    EXPECT_EQ(effects(dir() + "snd_stop.mp3"), 1u);
    EXPECT_EQ(g->state().friends.at(1)->isVisible(), false);
    EXPECT_TRUE(g->isPlayEnabled());
}

TEST_F(Zubi01_02Test, APauseAfterTheTenthLandingCancelsNothingItCannotFind) {
    GameZubi01_02* g = start();
    advanceTo(0.5);
    for (int n = 0; n < 9; ++n)
        launchOne();
    tap(boxCentre());
    for (int frames = 0; g->state().box && frames < 300; ++frames)
        wait(0.02);
    // The box is gone, the feeding not built yet: a finger down and the pause box's cancel.
    ASSERT_EQ(g->state().box, nullptr);
    EXPECT_TRUE(g->state().launchPhase);
    down(Vec2(516, 150));
    keyBack();
    EXPECT_TRUE(g->isPaused());
    keyBack();
    up(Vec2(516, 150));
    wait(7.5);  // the feeding goes on as usual
    EXPECT_TRUE(g->isPlayEnabled());
}

TEST_F(Zubi01_02Test, ACookieFeedsWithinExactlyAHundredPoints) {
    GameZubi01_02* g = start();
    launchAll();
    ASSERT_EQ(g->state().cookies.size(), 10u);
    EXPECT_EQ(effects(dir() + "narr_2.mp3"), 1u);

    // Reach is measured from the dropped cookie to the next friend's place.
    drag(cookie(0), place(0) + Vec2(100.01f, 0));
    EXPECT_EQ(g->state().count, 0);
    EXPECT_EQ(g->state().cookies.size(), 10u);
    EXPECT_EQ(cookie(0), Vec2(81, 60));  // home again
    EXPECT_EQ(g->state().cookies.at(0)->getTag(), GameZubi01_02::kCookieFree);

    drag(cookie(0), place(0) + Vec2(100, 0));
    EXPECT_EQ(g->state().count, 1);
    EXPECT_EQ(effects(dir() + "45_1.mp3"), 1u);
    EXPECT_EQ(effects(dir() + "44_1.mp3"), 1u);  // only from the launch
}

TEST_F(Zubi01_02Test, OnlyALaterFriendGivesWrongFeedback) {
    GameZubi01_02* g = start();
    launchAll();
    feedNext();
    ASSERT_EQ(g->state().count, 1);
    Sprite* mark = g->state().wrongMark;

    // On the friend fed already: the cookie just returns.
    Vec2 home = cookie(0);
    drag(cookie(0), place(0));
    EXPECT_EQ(g->state().count, 1);
    EXPECT_EQ(effects(kit::kWrongSound), 0u);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(cookie(0), home);

    // On a later friend: the wrong sound and the mark at that friend's place.
    drag(cookie(0), place(6));
    EXPECT_EQ(g->state().count, 1);
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->getPosition(), place(6));
    EXPECT_EQ(cookie(0), home);
    wait(1.1);
    EXPECT_FALSE(mark->isVisible());

    // Above the tray nothing is picked.
    drag(place(3), place(1));
    EXPECT_EQ(g->state().count, 1);
}

TEST_F(Zubi01_02Test, AFedCookieLeavesTheListsAndIsNeverTouchedAgain) {
    GameZubi01_02* g = start();
    launchAll();
    Sprite* first = g->state().cookies.at(0);
    first->retain();  // to look at it after it left the tray
    feedNext();
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(g->state().cookies.size(), 9u);
    EXPECT_FALSE(g->state().cookies.contains(first));
    EXPECT_EQ(g->state().cookieHomes.size(), 9u);
    EXPECT_EQ(g->state().cookieHomes.at(0), Vec2(177, 60));
    // The pulses restarted on the cookies still in the tray, not on the fed one.
    EXPECT_EQ(first->getNumberOfRunningActions(), 0u);
    for (auto* c : g->state().cookies) {
        EXPECT_NE(c->getParent(), nullptr);
        EXPECT_GT(c->getNumberOfRunningActions(), 0u);
    }
    // A press where the fed cookie lay picks nothing; the next one picks its own cookie.
    drag(Vec2(81, 60), place(1));
    EXPECT_EQ(g->state().count, 1);
    first->release();

    while (g->state().count < 10)
        feedNext();
    EXPECT_TRUE(g->state().cookies.empty());
    EXPECT_FALSE(g->isPlayEnabled());
    EXPECT_EQ(g->state().arrow, nullptr);
    // The ending comes 6 s after the tenth cookie lands, not a frame sooner.
    wait(5.95);
    EXPECT_FALSE(g->isEnding());
    wait(0.1);
    EXPECT_TRUE(g->isEnding());
    EXPECT_TRUE(g->state().friends.empty());
    EXPECT_EQ(g->state().feedingLayer, nullptr);
}

TEST_F(Zubi01_02Test, ADragCancelledByThePauseBoxGoesHome) {
    GameZubi01_02* g = start();
    launchAll();
    Vec2 home = cookie(2);
    down(home);
    move(place(0));
    EXPECT_EQ(g->state().friends.at(0)->getScale(), 1.2f);
    g->menuStopCallback(nullptr);
    EXPECT_FALSE(g->state().drag.isHolding());
    EXPECT_EQ(cookie(2), home);
    EXPECT_EQ(g->state().cookies.at(2)->getTag(), GameZubi01_02::kCookieFree);
    EXPECT_EQ(g->state().friends.at(0)->getScale(), 1.0f);
    EXPECT_EQ(effects(kit::kWrongSound), 0u);
    up(place(0));
    EXPECT_EQ(g->state().count, 0);
}

TEST_F(Zubi01_02Test, EnglishCountsWithTheSameWordsWhileFeeding) {
    GameZubi01_02* g = start("Zubi01_02_EN");
    EXPECT_TRUE(g->isEnglish());
    launchAll();
    feedNext();
    EXPECT_EQ(g->state().count, 1);
    EXPECT_EQ(effects(dir() + "44_1.mp3"), 2u);
    EXPECT_EQ(effects(dir() + "45_1.mp3"), 0u);
}

}  // namespace
