// The cookie sharing and adding game on the demo content: fair plates, the choices dealt, what
// a question shows before its answer, wrong and right answers and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_08.h"

using namespace pn;

namespace {

using G = GameZubi01_08;

// Plays the game through touches and checks the outcome through its public state. The helpers read
// the live lists on each call, so a position stays right after cookies leave the tray or new
// choices are dealt.
class Zubi01_08Test : public frame_test::GameTest<GameZubi01_08> {
  protected:
    // Hides the base class's one-argument start so that every test begins 1.1 s into the game.
    G* start(const std::string& key = "Zubi01_08") {
        G* g = GameTest::start(key);
        advanceTo(1.1);
        return g;
    }
    // Side 0 answers with the kitoki sounds; side 1 is the other plate.
    Vec2 plate(int side) const { return game->state().plates[side]->getPosition(); }
    // A shared cookie leaves the list, so calling this again after a successful drop gives the
    // next one. The tray must not be empty, as at(0) throws.
    Vec2 firstCookie() const { return game->state().cookies.at(0)->getPosition(); }
    // Shares every cookie fairly and waits for the adding phase.
    void share() {
        // Alternating sides keeps both plates within their share: with k = 3 the drops go 0, 1, 0,
        // 1, 0, 1, three each. This expects a full tray of 2k cookies.
        for (int i = 0; i < 2 * game->state().k; ++i)
            drag(firstCookie(), plate(i % 2));
        wait(5.1);
    }
    // A button's tag is the number it offers. Passing false gives the first button whose number is
    // not the current sum; nullptr means there is no match.
    Sprite* button(bool right) const {
        for (auto* b : game->state().buttons)
            if ((b->getTag() == game->currentFact().sum()) == right) return b;
        return nullptr;
    }
};

TEST_F(Zubi01_08Test, NoPlateHoldsMoreThanItsShareAndFairPlatesEndTheSharing) {
    G* g = start();
    const int k = g->state().k;
    ASSERT_GE(k, 2);
    ASSERT_LE(k, 4);
    ASSERT_EQ(g->state().cookies.size(), static_cast<size_t>(2 * k));
    // Centred on the tray: the first and last cookie lie as far from the middle.
    float first = g->state().cookies.at(0)->getPositionX();
    float last = g->state().cookies.at(static_cast<size_t>(2 * k - 1))->getPositionX();
    // Two points equally far from the centre have x values that add up to twice the centre, here
    // 1031, whatever k is.
    EXPECT_FLOAT_EQ(first + last, 2 * 515.5f);

    for (int i = 0; i < k; ++i)
        drag(firstCookie(), plate(0));
    EXPECT_EQ(g->state().counts[0], k);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_smile.mp3"), static_cast<size_t>(k));
    EXPECT_EQ(g->state().plates[0]->getChildrenCount(), static_cast<size_t>(k));
    // One more: refused with a cry, the cookie is back on the tray.
    drag(firstCookie(), plate(0));
    EXPECT_EQ(g->state().counts[0], k);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_cry.mp3"), 1u);
    // Half of the 2k cookies are on plate 0, so k remain; the refused one must still be among
    // them.
    EXPECT_EQ(g->state().cookies.size(), static_cast<size_t>(k));
    EXPECT_TRUE(g->state().cookies.at(0)->isVisible());
    // Dropped beside the plates: back silently.
    AudioMonitor::clearHistory();
    drag(firstCookie(), Vec2(512, 560));
    // Comparing the whole list, cleared just before the drag, also rules out a smile or a cry.
    EXPECT_EQ(effectsPlayed(),
              (std::vector<std::string>{"minigame_assets/game_Zubi01_08/snd_pickup.mp3"}));
    EXPECT_EQ(g->state().cookies.size(), static_cast<size_t>(k));

    for (int i = 0; i < k; ++i)
        drag(firstCookie(), plate(1));
    EXPECT_EQ(g->state().counts[1], k);
    // The last cookie blocks play at once, and answering opens only after the wait below.
    EXPECT_EQ(g->state().phase, G::kBlocked);
    EXPECT_EQ(effects("minigame_assets/sound/character/tusko_thanks.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_thanks.mp3"), 1u);
    wait(5.1);
    EXPECT_EQ(g->state().phase, G::kAnswering);
    EXPECT_FLOAT_EQ(g->state().addingLayer->getPositionX(), 0);
}

TEST_F(Zubi01_08Test, TheChoicesAreDistinctWithinOneToSixAndNeverTheAnswer) {
    G* g = start();
    for (int fact = 0; fact < static_cast<int>(G::facts().size()); ++fact) {
        const int c = G::facts()[static_cast<size_t>(fact)].sum();
        for (int round = 0; round < 8; ++round) {
            // Deals directly, without playing, eight times per fact so that different deals get
            // checked.
            g->makeAnswer(1, fact);
            std::set<int> seen;
            int rights = 0;
            for (auto* b : g->state().buttons) {
                int v = b->getTag();
                EXPECT_GE(v, 1);
                EXPECT_LE(v, 6);
                seen.insert(v);
                rights += v == c;
                EXPECT_EQ(b->getName(), v == c ? G::kAnswerName : G::kChoiceName);
            }
            // The set drops repeats, so four entries mean four different numbers; exactly one
            // button may carry the sum.
            EXPECT_EQ(seen.size(), 4u) << "fact " << fact;
            EXPECT_EQ(rights, 1);
        }
    }
    // The loop above takes its length from this table, so a shortened table would pass unnoticed
    // without this count.
    EXPECT_EQ(G::facts().size(), 15u);
}

TEST_F(Zubi01_08Test, AQuestionHidesTheAnswerDigitAndTheCrossUntilTheyAreDue) {
    G* g = start();
    // The first question, prepared at the start, waits with its answers hidden.
    wait(1);
    EXPECT_EQ(g->state().digits[2]->getOpacity(), 0);
    EXPECT_EQ(g->state().wrongMark->getOpacity(), 0);
    for (auto* b : g->state().buttons)
        EXPECT_EQ(b->getOpacity(), 0);
    // Only the answer's digit, index 2, is held back; the digits of the two numbers being added
    // show from the start.
    EXPECT_EQ(g->state().digits[0]->getOpacity(), 255);

    share();
    wait(0.6);
    for (auto* b : g->state().buttons)
        EXPECT_EQ(b->getOpacity(), 255);
    // Asks again after the answers have been shown, to check that a later question hides its
    // result digit too. The third picture stays visible.
    g->makeQuestion();
    wait(0.6);
    EXPECT_EQ(g->state().digits[2]->getOpacity(), 0);
    EXPECT_EQ(g->state().wrongMark->getOpacity(), 0);
    EXPECT_EQ(g->state().pictures[2]->getOpacity(), 255);
    EXPECT_EQ(g->state().digits[1]->getOpacity(), 255);
}

TEST_F(Zubi01_08Test, AWrongAnswerBlocksForASecondAndDealsNewChoicesForTheSameSum) {
    G* g = start();
    share();
    // Kept from before the wrong tap, to prove below that the new deal is for the same fact.
    const int fact = g->state().fact;
    Sprite* wrong = button(false);
    tap(wrong->getPosition());
    EXPECT_EQ(g->state().phase, G::kBlocked);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_10.mp3"), 1u);
    EXPECT_EQ(g->state().wrongMark->getOpacity(), 255);
    tap(button(true)->getPosition());  // blocked: nothing
    EXPECT_EQ(g->state().rightAnswers, 0);
    wait(1.1);
    EXPECT_EQ(g->state().phase, G::kAnswering);
    EXPECT_EQ(g->state().fact, fact);
    // Looked up again rather than kept, since the buttons may have changed with the new deal.
    tap(button(true)->getPosition());
    EXPECT_EQ(g->state().rightAnswers, 1);
    // The file name ends in the sum itself, so a sum of 5 expects 85_5.mp3.
    EXPECT_EQ(effects("minigame_assets/game_Zubi01_08/85_" +
                      std::to_string(g->currentFact().sum()) + ".mp3"),
              1u);
    EXPECT_EQ(effects(kit::kSuccessSound), 1u);  // the sharing's, not the answer's
}

TEST_F(Zubi01_08Test, AWrongAnswerCriesInTheLanguageOfTheKey) {
    const struct {
        const char* key;
        const char* cry;
        const char* notThis;
    } cases[] = {
        {"Zubi01_08", "minigame_assets/sound/character/zubi_cry.mp3",
         "minigame_assets/sound/character_EN/zubi_cry.mp3"},
        {"Zubi01_08_EN", "minigame_assets/sound/character_EN/zubi_cry.mp3",
         "minigame_assets/sound/character/zubi_cry.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Both games run in one test, and the cry expected in the first case is the forbidden one
        // in the second. Without the reset it would still be counted there.
        pn::AudioMonitor::reset();
        start(c.key);
        share();
        tap(button(false)->getPosition());
        EXPECT_EQ(effects(c.cry), 1u);
        EXPECT_EQ(effects(c.notThis), 0u);
    }
}

TEST_F(Zubi01_08Test, ACookieDragCutByThePauseBoxGoesBackToTheTray) {
    G* g = start();
    Vec2 at = firstCookie();
    down(at);
    move(Vec2(300, 300));
    // While a cookie is held, a separate copy stands for it; cancelling must drop the copy and
    // show the tray's own cookie again.
    ASSERT_NE(g->state().dragCopy, nullptr);
    keyBack();
    EXPECT_EQ(g->state().dragCopy, nullptr);
    EXPECT_TRUE(g->state().cookies.at(0)->isVisible());
    keyBack();
    // The finger lifts only after the box has closed, when no drag is left to finish.
    up(Vec2(300, 300));
    drag(at, plate(0));
    // Exactly one shows that the cookie can be taken from its old place and that the late release
    // added nothing to this plate.
    EXPECT_EQ(g->state().counts[0], 1);
}

TEST_F(Zubi01_08Test, AWholeEnglishGameAnswersThreeSumsWithThreeKindsAndEnds) {
    G* g = start("Zubi01_08_EN");
    EXPECT_TRUE(g->isEnglish());
    std::set<int> kinds(g->state().kinds.begin(), g->state().kinds.end());
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 3}));
    share();
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/tusko_thanks.mp3"), 1u);
    for (int q = 0; q < 3; ++q) {
        SCOPED_TRACE(q);
        // Gives the answers time to fade in before the tap.
        wait(0.6);
        ASSERT_EQ(g->state().phase, G::kAnswering);
        tap(button(true)->getPosition());
        EXPECT_EQ(g->state().rightAnswers, q + 1);
        wait(4.1);
    }
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/kitoki_yaho.mp3"), 1u);
    // Together with the last 4.1 s wait in the loop, this makes 5.1 s from the third right answer
    // to the ending.
    wait(1);
    EXPECT_TRUE(g->isEnding());
    // The play field is gone: touches on the ending find nothing to take.
    drag(Vec2(400, 57), Vec2(300, 300));
    tap(Vec2(512, 57));
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
