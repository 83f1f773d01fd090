// The activity-sequence games on the demo content, from one table: the steps, the activity of
// each, what each says in both languages, and the slide 2 s after each end report.
#include <gtest/gtest.h>

#include <functional>

#include "../framework/GameTest.h"
#include "framework/ActivityChain.h"
#include "games/GameKitoki04_02.h"
#include "games/GameKitoki04_05.h"

using namespace pn;

namespace {

using Kind = GameFormatLayer::Kind;

// A narration file: a name in the game directory, or "@" + the instruction of an activity.
struct Game {
    // The Korean key. start() appends "_EN" for the English variant, so "Kitoki04_02" becomes
    // "Kitoki04_02_EN" in both the stored key and the asset directory.
    std::string key;
    std::function<Scene*()> scene;
    std::vector<Kind> kinds;
    // Names stand in the order heardSince() returns them, so within a step the "@" instruction
    // comes after the game's own files.
    std::vector<std::vector<std::string>> korean;   // per step
    std::vector<std::vector<std::string>> english;  // per step
};

const std::vector<Game>& games() {
    static const std::vector<Game> table = {
        {"Kitoki04_02",
         [] { return GameKitoki04_02::createScene(); },
         {GameFormatLayer::kSticker, GameFormatLayer::kSticker, GameFormatLayer::kJigsaw},
         {{"narr_1.mp3"}, {"narr_2.mp3"}, {"@jigsaw"}},
         {{"narr_1.mp3"}, {"narr_2.mp3"}, {"@jigsaw"}}},
        {"Kitoki04_05",
         [] { return GameKitoki04_05::createScene(); },
         {GameFormatLayer::kSticker, GameFormatLayer::kSticker, GameFormatLayer::kJigsaw},
         {{"narr_1.mp3", "@sticker"}, {"narr_2.mp3", "@sticker"}, {"narr_3.mp3", "@jigsaw"}},
         // The English variant opens with its step sound alone.
         {{"narr_1.mp3"}, {"narr_2.mp3", "@sticker"}, {"narr_3.mp3", "@jigsaw"}}},
    };
    return table;
}

class ActivityChainTest : public frame_test::Sandbox {
  protected:
    // Sets gameDir, which expected() needs, and stores the key before the scene is created.
    // Returns null if the scene is empty or its first child is no ActivityChain, so callers must
    // assert on the result.
    ActivityChain* start(const Game& g, bool english) {
        const std::string key = g.key + (english ? "_EN" : "");
        gameDir = "minigame_assets/game_" + key + "/";
        UserDefault::getInstance()->setStringForKey("gameKey", key);
        Scene* scene = g.scene();
        runScene(scene);
        return scene->getChildrenCount() ? dynamic_cast<ActivityChain*>(scene->getChildren().at(0))
                                         : nullptr;
    }
    // Turns table names into full paths: "@jigsaw" gives "minigame_assets/sound/narr/jigsaw.mp3"
    // in Korean and ".../narr_EN/jigsaw.mp3" in English, while "narr_1.mp3" is looked up in
    // gameDir.
    std::vector<std::string> expected(const std::vector<std::string>& names, bool english) const {
        std::vector<std::string> out;
        for (const std::string& n : names)
            out.push_back(n[0] == '@'
                              ? "minigame_assets/sound/narr" + std::string(english ? "_EN/" : "/") +
                                    n.substr(1) + ".mp3"
                              : gameDir + n);
        return out;
    }
    // The narration heard since call `from` of each player: the game's chain and the activity's
    // own instruction.
    static std::vector<std::string> heardSince(size_t from2d, size_t fromEffects) {
        // All play2d calls are listed before the effects, so the result does not show the order in
        // time between the two players.
        std::vector<std::string> out;
        auto chain = AudioMonitor::calls("play2d");
        for (size_t i = from2d; i < chain.size(); ++i)
            out.push_back(chain[i].path);
        auto effects = AudioMonitor::calls("playEffect");
        // The path filter drops clicks and other effects; "/narr" matches both the "narr/" and the
        // "narr_EN/" folder.
        for (size_t i = fromEffects; i < effects.size(); ++i)
            if (effects[i].path.find("/narr") != std::string::npos) out.push_back(effects[i].path);
        return out;
    }
    double now() const { return harness->time(); }
    // Takes an absolute time, while the harness takes a duration. A time already passed does
    // nothing.
    void advanceTo(double t) {
        if (t > now()) harness->advance(t - now());
    }
};

TEST_F(ActivityChainTest, EachGamePlaysItsTableAndSlidesTwoSecondsAfterEachReport) {
    for (const Game& g : games()) {
        for (bool english : {false, true}) {
            SCOPED_TRACE(g.key + (english ? "_EN" : ""));
            ActivityChain* game = start(g, english);
            ASSERT_NE(game, nullptr);
            // Must hold before the loop, which indexes the table's lists by the game's step
            // number.
            ASSERT_EQ(game->stepCount(), static_cast<int>(g.kinds.size()));
            const auto& says = english ? g.english : g.korean;
            const float w = game->visibleWidth();

            // Counted after start(), so a sound played while the scene was being set up is not
            // taken for step 1's narration.
            size_t from2d = AudioMonitor::calls("play2d").size();
            size_t fromEffects = AudioMonitor::calls("playEffect").size();
            for (int step = 0; step < game->stepCount(); ++step) {
                SCOPED_TRACE("step " + std::to_string(step + 1));
                // Has to be a live view of the chain's state: the checks below expect entries to
                // turn null as time advances.
                const auto& layers = game->chainState().stepLayers;
                GameFormatLayer* activity = game->activityOf(step);
                ASSERT_NE(activity, nullptr);
                EXPECT_EQ(activity->getKind(), g.kinds[static_cast<size_t>(step)]);
                EXPECT_EQ(layers[static_cast<size_t>(step)]->getPositionX(), 0);
                EXPECT_TRUE(activity->isPlayEnabled());
                // Step 0 speaks 1 s after the start, the others at once; all within 10 s.
                advanceTo(now() + 10);
                EXPECT_EQ(heardSince(from2d, fromEffects),
                          expected(says[static_cast<size_t>(step)], english));

                // The times below count from this moment, so small overruns of single advances do
                // not add up.
                const double reported = now();
                activity->endGame2();
                if (step + 1 == game->stepCount()) {
                    // The last step has nothing to slide in, so the ending comes after 1 s; the
                    // two checks bracket that moment.
                    advanceTo(reported + 0.95);
                    EXPECT_FALSE(game->isEnding());
                    advanceTo(reported + 1.02);
                    EXPECT_TRUE(game->isEnding());
                    EXPECT_EQ(layers[static_cast<size_t>(step)], nullptr);
                    break;
                }
                // The report builds the next step at once: no time has passed since endGame2().
                Node* next = layers[static_cast<size_t>(step) + 1];
                GameFormatLayer* nextActivity = game->activityOf(step + 1);
                ASSERT_NE(nextActivity, nullptr);
                EXPECT_EQ(next->getPositionX(), w);  // built off screen
                EXPECT_FALSE(nextActivity->isPlayEnabled());
                advanceTo(reported + 1.5);
                // Half way through the slide: with a width of 1000 the new layer is near 500 and
                // the old one near -500.
                EXPECT_NEAR(next->getPositionX(), w / 2, 10);
                EXPECT_NEAR(layers[static_cast<size_t>(step)]->getPositionX(), -w / 2, 10);
                // Counted again before the next step opens, so the next round hears that step's
                // narration alone.
                from2d = AudioMonitor::calls("play2d").size();
                fromEffects = AudioMonitor::calls("playEffect").size();
                advanceTo(reported + 1.95);
                EXPECT_FALSE(nextActivity->isPlayEnabled());
                advanceTo(reported + 2.02);
                EXPECT_EQ(next->getPositionX(), 0);
                EXPECT_EQ(layers[static_cast<size_t>(step)], nullptr);  // slid away and gone
                EXPECT_TRUE(nextActivity->isPlayEnabled());
            }
            // An empty scene replaces the game and runs for a frame before the audio log is reset
            // for the next variant.
            harness->run(Scene::create());
            harness->frames(1);
            AudioMonitor::reset();
        }
    }
}

// An activity that has already handed over (or a stray one) must not move the chain twice.
TEST_F(ActivityChainTest, ASecondReportOfTheSameActivityDoesNotSkipAStep) {
    ActivityChain* game = start(games()[0], false);
    ASSERT_NE(game, nullptr);
    GameFormatLayer* first = game->activityOf(0);
    first->endGame2();
    // Still within the 2 s handover, so the first activity exists and can report again.
    advanceTo(now() + 0.5);
    first->endGame2();
    advanceTo(now() + 3);
    EXPECT_EQ(game->chainState().stepIndex, 1);
    EXPECT_TRUE(game->activityOf(1)->isPlayEnabled());
    // A step is built only when the one before it reports, so a third activity here would mean the
    // second report had counted.
    EXPECT_EQ(game->activityOf(2), nullptr);
}

}  // namespace
