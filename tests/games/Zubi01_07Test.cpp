// The odd one out game on the demo content: the flash shuffle before the catch buttons answer,
// the colour files, the reach of an item, wrong answers and a whole game through all six stages.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_07.h"
#include "nodes/Menu.h"

using namespace pn;

namespace {

using G = GameZubi01_07;

class Zubi01_07Test : public frame_test::GameTest<GameZubi01_07> {
  protected:
    G* start(const std::string& key = "Zubi01_07") { return GameTest::start(key); }

    Vec2 buttonAt(int mark) const {
        for (auto* b : game->state().buttons)
            if (b->getTag() == mark) return b->getParent()->convertToWorldSpace(b->getPosition());
        return Vec2(-1, -1);
    }
    Node* item(int mark) const {
        for (auto* i : game->state().items)
            if (i->getTag() == mark) return i;
        return nullptr;
    }
    bool ready() const {
        if (game->style() == G::kCatch)
            return game->state().menu && game->state().menu->isEnabled();
        return game->isPlayEnabled();
    }
    void waitUntilReady() {
        for (int i = 0; i < 200 && !ready(); ++i)
            wait(0.05);
        ASSERT_TRUE(ready());
    }
    void answerRight() {
        if (game->style() == G::kCatch)
            tap(buttonAt(G::kCatchOdd));
        else
            tap(game->hitPoint(item(G::kItemOdd)));
    }
};

TEST_F(Zubi01_07Test, TheCatchButtonsAnswerOnlyAfterTheLastSlotHasFlashed) {
    G* g = start();
    ASSERT_EQ(g->style(), G::kCatch);
    ASSERT_EQ(g->state().flashPictures.size(), 24u);
    ASSERT_EQ(g->state().buttons.size(), 4u);
    int odd = 0;
    for (auto* b : g->state().buttons) {
        EXPECT_FALSE(b->isVisible());
        odd += b->getTag() == G::kCatchOdd;
    }
    EXPECT_EQ(odd, 1);
    // Slot 0 flashes from 1 s, slot 3 from 1.6 s; its last step comes 20 steps later.
    advanceTo(1.2);
    EXPECT_EQ(g->state().flashPictures.at(0)->getPosition(),
              g->state().buttons.at(0)->getPosition());
    advanceTo(2.55);
    EXPECT_TRUE(g->state().buttons.at(0)->isVisible());
    EXPECT_FALSE(g->state().buttons.at(3)->isVisible());
    EXPECT_FALSE(g->state().menu->isEnabled());
    tap(buttonAt(G::kCatchOdd));
    EXPECT_EQ(g->state().stage, 0);
    advanceTo(2.65);
    EXPECT_TRUE(g->state().menu->isEnabled());
    EXPECT_TRUE(g->state().flashPictures.empty());
    EXPECT_EQ(effects("minigame_assets/game_Zubi01_07/narr_1.mp3"), 1u);

    // A wrong one: the cross, and the menu stays on; a touch beside the buttons shows no star.
    size_t before = g->getChildrenCount();
    tap(Vec2(150, 560));
    EXPECT_EQ(g->getChildrenCount(), before);
    tap(buttonAt(G::kCatchAlike));
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    EXPECT_TRUE(g->state().menu->isEnabled());
    tap(buttonAt(G::kCatchOdd));
    EXPECT_EQ(g->state().stage, 1);
    EXPECT_FALSE(g->state().menu->isEnabled());
    EXPECT_EQ(effects("minigame_assets/sound/character/zubi_smile.mp3"), 1u);
}

TEST_F(Zubi01_07Test, TheColourStageUsesItsVariantForTheOddOneAndTheOtherForTheAlike) {
    G* g = start();
    waitUntilReady();
    answerRight();
    wait(3.1);
    ASSERT_EQ(g->style(), G::kColour);
    const int v = g->variant();
    std::string oddFile, alikeFile;
    for (auto* i : g->state().items) {
        auto* s = dynamic_cast<SkeletonAnimation*>(i);
        ASSERT_NE(s, nullptr);
        std::string f = s->getSkeletonFile();
        f = f.substr(f.rfind('/') + 1);
        if (i->getTag() == G::kItemOdd) {
            oddFile = f;
        } else {
            if (!alikeFile.empty()) {
                EXPECT_EQ(f, alikeFile);  // all three alike
            }
            alikeFile = f;
        }
    }
    EXPECT_EQ(oddFile.substr(0, 8), "color_" + std::to_string(v) + "_");
    EXPECT_EQ(alikeFile.substr(0, 8), "color_" + std::to_string(3 - v) + "_");
    EXPECT_NE(oddFile.substr(8), alikeFile.substr(8));

    // Enabled 4.3 s after the build; a touch 100 points off the hit point counts, 100.01 not.
    EXPECT_FALSE(g->isPlayEnabled());
    wait(4.3);
    ASSERT_TRUE(g->isPlayEnabled());
    Node* odd = item(G::kItemOdd);
    tap(g->hitPoint(odd) + Vec2(100.01f, 0));
    EXPECT_EQ(effects(kit::kClickSound), 0u);
    Node* same = item(G::kItemAlike);
    tap(g->hitPoint(same) + Vec2(0, -100));
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    EXPECT_EQ(g->state().selected, -1);
    EXPECT_FLOAT_EQ(same->getScale(), 1.0f);
    tap(g->hitPoint(odd) + Vec2(-100, 0));
    EXPECT_EQ(g->state().stage, 2);
    EXPECT_FALSE(g->isPlayEnabled());
}

TEST_F(Zubi01_07Test, AWholeGamePlaysEachStyleOncePerVariantAndEnds) {
    G* g = start("Zubi01_07_EN");
    EXPECT_TRUE(g->isEnglish());
    std::vector<int> variants;
    for (int s = 0; s < G::kStages; ++s) {
        SCOPED_TRACE(s);
        ASSERT_EQ(g->state().stage, s);
        EXPECT_EQ(g->style(), s % 3);
        waitUntilReady();
        variants.push_back(g->variant());
        if (g->style() == G::kAnimal) {
            // The hit point is raised by half the outline's height.
            Node* odd = item(G::kItemOdd);
            EXPECT_GT(g->hitPoint(odd).y, odd->getPositionY());
        }
        answerRight();
        EXPECT_EQ(g->state().stage, s + 1);
        if (s < G::kStages - 1) wait(3.1);
    }
    for (int style = 0; style < 3; ++style)
        EXPECT_EQ(std::set<int>({variants[static_cast<size_t>(style)],
                                 variants[static_cast<size_t>(style + 3)]}),
                  (std::set<int>{1, 2}));
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/zubi_smile.mp3"), 2u);
    EXPECT_FALSE(g->isEnding());
    wait(5.1);
    EXPECT_TRUE(g->isEnding());
    // The play field is gone: touches on the ending find nothing to take.
    drag(Vec2(400, 57), Vec2(300, 300));
    tap(Vec2(512, 57));
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
