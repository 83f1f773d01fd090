// The whose shadow game on the demo content: candidates and poses, the answer buttons, the wipe
// (also under the pause box), the stencils the game holds, and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_04.h"
#include "nodes/ClippingNode.h"
#include "nodes/Menu.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace {

// Plays the shadow game through its public state: a press goes to an answer button by its tag, and
// the tests then watch the stencil, the answer menu, the round counter and the sounds. Tag 0 is
// the right answer; 1 to 3 are wrong. The helpers read the current round on each call, so anything
// needed after a right answer has to be fetched before the press.
class Zubi01_04Test : public frame_test::GameTest<GameZubi01_04> {
  protected:
    GameZubi01_04* start(const std::string& key = "Zubi01_04") { return GameTest::start(key); }

    Node* button(int tag) const { return game->state().answerMenu->getChildByTag(tag); }
    void press(int tag) { tap(onScreen(button(tag))); }
    // Follows the round counter, which moves on when a wipe ends. Keep the returned pointer to go
    // on looking at a finished round's stencil.
    Sprite* stencil() const {
        return game->state().stencils.at(static_cast<size_t>(game->state().round));
    }
};

// Plays all five rounds with the right answer. The set of names reaches five only if no character
// comes back.
TEST_F(Zubi01_04Test, FiveDistinctCandidatesEachInAPoseOfItsRound) {
    GameZubi01_04* g = start();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getItemSlotCount(), 5);
    ASSERT_EQ(g->state().candidates.size(), 6u);
    EXPECT_EQ(effects(gameDir + "narr.mp3"), 0u);
    advanceTo(1.1);
    EXPECT_EQ(effects(gameDir + "narr.mp3"), 1u);

    std::set<std::string> shown;
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const Zub4Info* c = g->shown();
        shown.insert(c->name);
        int pose = g->state().pose;
        ASSERT_TRUE(pose == 1 || pose == 2);
        std::string figure = c->name + std::to_string(pose);
        ASSERT_NE(g->state().skeleton, nullptr);
        EXPECT_EQ(g->state().skeleton->getSkeletonFile(), gameDir + figure + ".json");
        EXPECT_EQ(g->state().skeleton->getPosition(), c->pose(pose));
        Node* screen = g->state().clipper->getChildByTag(GameZubi01_04::kScreenTag);
        ASSERT_NE(screen, nullptr);
        auto* shadow = dynamic_cast<Sprite*>(screen->getChildren().at(0));
        ASSERT_NE(shadow, nullptr);
        EXPECT_EQ(shadow->getSpriteFrameName(), figure + "_shadow.png");
        // Inverted clipping draws only outside the stencil, so the shadow shows until the stencil
        // slides over it. With a height of 400 and the screen at y 200, the stencil starts at y
        // -200.
        EXPECT_TRUE(g->state().clipper->isInverted());
        EXPECT_EQ(g->state().clipper->getStencil(), stencil());
        // The stencil starts right below the screen.
        EXPECT_EQ(stencil()->getPositionY() + stencil()->getContentSize().height,
                  screen->getPositionY());

        const auto& answers = g->state().answers;
        ASSERT_EQ(answers.size(), 4u);
        EXPECT_EQ(answers[0], c->name);
        EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 4u);

        // Every round gives card 0 with the character's own picture.
        size_t cards = effects(gameDir + "card_0.mp3");
        press(0);
        wait(3.5);
        EXPECT_EQ(effects(gameDir + "card_0.mp3"), cards + 1);
        auto* won = dynamic_cast<Sprite*>(
            g->getItemSlotLayer()->getChildByTag(GameScene::kWonItemTagBase + r));
        ASSERT_NE(won, nullptr);
        EXPECT_EQ(won->getSpriteFrame(),
                  SpriteFrameCache::getInstance()->getSpriteFrameByName(c->name + ".png"));
        EXPECT_EQ(effects("minigame_assets/sound/character/" + c->name + "_yaho.mp3"), 1u);
        // Lets the next round's buttons wake up; an earlier press at the top of the loop would be
        // ignored.
        wait(2.6);
    }
    EXPECT_EQ(shown.size(), 5u);
    EXPECT_TRUE(g->isEnding());
}

TEST_F(Zubi01_04Test, WrongAnswersJiggleTheStencilAndTheButtonsReturnAfterOneSecond) {
    GameZubi01_04* g = start();
    advanceTo(0.1);
    // Compared after each of the four wrong answers, so a jiggle that left even a small offset
    // would show.
    Vec2 rest = stencil()->getPosition();
    for (int wrong : {3, 2, 1, 3}) {
        SCOPED_TRACE(wrong);
        size_t before = effects(kit::kWrongSound);
        press(wrong);
        EXPECT_EQ(effects(kit::kWrongSound), before + 1);
        EXPECT_FALSE(g->state().answerMenu->isEnabled());
        press(0);  // asleep while the mark shows
        EXPECT_NE(stencil()->getTag(), GameZubi01_04::kScreenWiped);
        // The two waits bracket the one-second delay: still asleep after about 0.95 s, awake after
        // about 1.05 s.
        wait(0.95);
        EXPECT_FALSE(g->state().answerMenu->isEnabled());
        wait(0.1);
        EXPECT_TRUE(g->state().answerMenu->isEnabled());
        EXPECT_EQ(stencil()->getPosition(), rest);
    }
}

// The wipe runs about 0.5 s before the pause and 1.7 s after it. The 2 s spent under the pause box
// must not count towards it.
TEST_F(Zubi01_04Test, TheWipeStopsUnderThePauseBox) {
    GameZubi01_04* g = start();
    advanceTo(0.1);
    Sprite* wiping = stencil();
    float startY = wiping->getPositionY();
    float height = wiping->getContentSize().height;
    press(0);
    EXPECT_FALSE(g->state().answerMenu->isEnabled());
    EXPECT_EQ(effects(gameDir + "snd_succes.mp3"), 1u);
    wait(0.5);
    keyBack();  // the pause box
    ASSERT_TRUE(g->isPaused());
    float pausedAt = wiping->getPositionY();
    EXPECT_GT(pausedAt, startY);
    wait(2);
    EXPECT_EQ(wiping->getPositionY(), pausedAt);
    EXPECT_EQ(g->state().round, 0);
    keyBack();
    ASSERT_FALSE(g->isPaused());
    wait(1.7);
    // The full wipe is exactly one stencil height upwards, wherever the pause cut it.
    EXPECT_EQ(wiping->getPositionY(), startY + height);
    EXPECT_EQ(g->state().round, 1);
}

// Uses reference counts to show that the game's own list keeps a stencil alive after its clipping
// node is gone.
TEST_F(Zubi01_04Test, TheGameHoldsEveryRoundsStencilToItsEnd) {
    GameZubi01_04* g = start();
    advanceTo(0.1);
    Sprite* first = stencil();
    EXPECT_EQ(first->getParent(), nullptr);
    EXPECT_EQ(first->getReferenceCount(), 2u);  // the game and the clipping node
    press(0);
    // The first part covers the wipe, the second the building of the next round, which adds the
    // second stencil.
    wait(2.1 + 1.1);  // wiped, and the next round built
    ASSERT_EQ(g->state().stencils.size(), 2u);
    EXPECT_EQ(g->state().stencils.at(0), first);
    // The finished round's clipping node goes; its stencil stays the game's.
    g->state().roundLayers.at(0)->removeAllChildren();
    // Only the game's reference is left; without it, reading the tag below would touch a freed
    // sprite.
    EXPECT_EQ(first->getReferenceCount(), 1u);
    EXPECT_EQ(first->getTag(), GameZubi01_04::kScreenWiped);
    wait(5);  // the old layer's own hand-over still ends cleanly
    EXPECT_EQ(g->state().round, 1);
}

TEST_F(Zubi01_04Test, EnglishVoices) {
    GameZubi01_04* g = start("Zubi01_04_EN");
    EXPECT_TRUE(g->isEnglish());
    advanceTo(0.1);
    // Copied before the press, while the round still shows this character.
    std::string who = g->shown()->name;
    press(0);
    wait(2.1);
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/" + who + "_yaho.mp3"), 1u);
}

}  // namespace
