// The who is hiding game on the demo content: the rounds' characters and picture sets, the
// answer buttons, the hole in the cover, right and wrong answers and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "core/Director.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_03.h"
#include "nodes/Menu.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"
#include "testing/Snapshot.h"
#include "widgets/MyMenuItem.h"

using namespace pn;

namespace {

class Zubi01_03Test : public frame_test::GameTest<GameZubi01_03> {
  protected:
    GameZubi01_03* start(const std::string& key = "Zubi01_03") { return GameTest::start(key); }

    Node* button(int tag) const { return game->state().answerMenu->getChildByTag(tag); }
    void press(int tag) { tap(onScreen(button(tag))); }
};

TEST_F(Zubi01_03Test, RoundsHideDistinctCharactersWithDistinctPictureSets) {
    GameZubi01_03* g = start();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getItemSlotCount(), 5);
    ASSERT_EQ(g->state().candidates.size(), 7u);
    ASSERT_EQ(g->state().roundLayers.size(), 5u);
    EXPECT_EQ(g->state().roundLayers.at(0)->getLocalZOrder(), 5);
    EXPECT_EQ(g->state().roundLayers.at(4)->getLocalZOrder(), 1);
    std::set<int> sets(g->state().pictureSets.begin(), g->state().pictureSets.end());
    EXPECT_EQ(sets, (std::set<int>{1, 2, 3, 4, 5}));

    std::set<std::string> hidden;
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        const Zub3Info* c = g->hidden();
        hidden.insert(c->name);
        int n = g->pictureSet();
        EXPECT_EQ(g->state().picture->getPosition(), c->position);
        EXPECT_EQ(g->state().picture->getSpriteFrameName(), c->name + "_full.png");

        // Four distinct answers, the right one first and tagged 0, on the 2 x 2 grid.
        const auto& answers = g->state().answers;
        ASSERT_EQ(answers.size(), 4u);
        EXPECT_EQ(answers[0], c->name);
        EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 4u);
        std::set<float> xs, ys;
        for (int i = 0; i < 4; ++i) {
            auto* item = dynamic_cast<MyMenuItem*>(button(i));
            ASSERT_NE(item, nullptr);
            EXPECT_TRUE(item->isSoundEnable());
            xs.insert(item->getPositionX());
            ys.insert(item->getPositionY());
        }
        EXPECT_EQ(xs, (std::set<float>{662, 889}));
        EXPECT_EQ(ys, (std::set<float>{g->visibleHeight() - 170, g->visibleHeight() - 426}));

        // The card is the round's picture set, not the round's number.
        size_t cards = effects(gameDir + "card_" + std::to_string(n) + ".mp3");
        press(0);
        wait(3.5);  // lifted, and the card flown into its slot
        EXPECT_EQ(effects(gameDir + "card_" + std::to_string(n) + ".mp3"), cards + 1);
        auto* won = dynamic_cast<Sprite*>(
            g->getItemSlotLayer()->getChildByTag(GameScene::kWonItemTagBase + r));
        ASSERT_NE(won, nullptr);
        EXPECT_EQ(won->getSpriteFrame(), SpriteFrameCache::getInstance()->getSpriteFrameByName(
                                             std::to_string(n) + ".png"));
        wait(2.6);  // the next round's buttons answer
    }
    EXPECT_EQ(hidden.size(), 5u);
    EXPECT_EQ(g->getWonItemCount(), 5);
    EXPECT_TRUE(g->isEnding());
}

TEST_F(Zubi01_03Test, TheHoleInTheCoverShowsTheCharacter) {
    GameZubi01_03* g = start();
    RenderTexture* cover = g->state().cover;
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->getContentSize(), Size(511, 586));
    EXPECT_EQ(cover->getPosition(), Vec2(255, g->visibleHeight() - 293));
    // Cut out where the hole is, whole elsewhere.
    Vec2 hole = g->state().hole;
    EXPECT_EQ(cover->getPixel(static_cast<int>(hole.x), static_cast<int>(hole.y)).a, 0);
    EXPECT_EQ(cover->getPixel(60, 60).a, 255);

    // On the screen: through the hole the scene looks as it does without the cover; beside the
    // hole the cover hides the character's picture.
    Scene* scene = Director::getInstance()->getRunningScene();
    Vec2 atHole = cover->getParent()->convertToWorldSpace(cover->getPosition() -
                                                          Vec2(511.0f / 2, 586.0f / 2) + hole);
    Vec2 beside = g->state().picture->getPosition() + Vec2(0, -125);
    auto pixel = [&](const Vec2& p) {
        Image shot = test::renderToImage(scene);
        return shot.at(static_cast<int>(p.x), shot.height - 1 - static_cast<int>(p.y));
    };
    Color4B holeWith = pixel(atHole), besideWith = pixel(beside);
    cover->setVisible(false);
    Color4B holeWithout = pixel(atHole), besideWithout = pixel(beside);
    EXPECT_EQ(holeWith, holeWithout);
    EXPECT_NE(besideWith, besideWithout);
}

TEST_F(Zubi01_03Test, AWrongAnswerShakesTheCoverAndTheButtonsReturnAfterOneSecond) {
    GameZubi01_03* g = start();
    advanceTo(0.1);
    Vec2 coverAt = g->state().cover->getPosition();
    for (int wrong : {1, 2, 3, 1}) {
        SCOPED_TRACE(wrong);
        size_t before = effects(kit::kWrongSound);
        press(wrong);
        EXPECT_EQ(effects(kit::kWrongSound), before + 1);
        EXPECT_EQ(effects("snd_click.mp3"), before + 1);  // the buttons click
        EXPECT_FALSE(g->state().answerMenu->isEnabled());
        press(0);  // ignored while the mark shows
        EXPECT_EQ(g->getWonItemCount(), 0);
        EXPECT_TRUE(g->state().picture->isVisible());
        wait(0.95);
        EXPECT_FALSE(g->state().answerMenu->isEnabled());
        wait(0.1);
        EXPECT_TRUE(g->state().answerMenu->isEnabled());
        EXPECT_EQ(g->state().cover->getPosition(), coverAt);
    }
}

TEST_F(Zubi01_03Test, TheRightAnswerLiftsTheCoverWithTheMenuDisabled) {
    GameZubi01_03* g = start();
    advanceTo(0.1);
    const std::string who = g->hidden()->name;
    press(0);
    EXPECT_FALSE(g->state().answerMenu->isEnabled());
    EXPECT_EQ(effects(gameDir + "snd_succes.mp3"), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character/" + who + "_yaho.mp3"), 1u);
    EXPECT_TRUE(g->state().skeleton->isVisible());
    EXPECT_FALSE(g->state().picture->isVisible());
    EXPECT_EQ(g->state().cover->getTag(), GameZubi01_03::kCoverLifted);
    press(1);  // no second count while it lifts
    EXPECT_EQ(effects(kit::kWrongSound), 0u);
    wait(2.05);
    EXPECT_EQ(g->getWonItemCount(), 0);  // the popup flies it in
    EXPECT_EQ(g->state().round, 1);
    EXPECT_FALSE(g->state().answerMenu->isEnabled());
    wait(1.1);  // the next round is built underneath, its buttons still asleep
    EXPECT_FALSE(g->state().answerMenu->isEnabled());
    EXPECT_EQ(g->getWonItemCount(), 1);
    wait(3);
    EXPECT_TRUE(g->state().answerMenu->isEnabled());
}

TEST_F(Zubi01_03Test, EnglishVoices) {
    GameZubi01_03* g = start("Zubi01_03_EN");
    EXPECT_TRUE(g->isEnglish());
    advanceTo(0.1);
    press(0);
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/" + g->hidden()->name + "_yaho.mp3"), 1u);
}

}  // namespace
