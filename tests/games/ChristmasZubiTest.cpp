// The Christmas picture and sticker game on the demo content: the visit order, the picture's
// touch regions and part animations, the end listener's tracks, the stickers' snap and a whole
// game to the ending.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameChristmasZubi.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace {

class ChristmasZubiTest : public frame_test::GameTest<GameChristmasZubi> {
  protected:
    // Through the opening's start button to the first picture, ready for touches.
    GameChristmasZubi* begin(const std::string& key = "christmasZubi") {
        GameChristmasZubi* g = start(key);
        advanceTo(3.1);
        tap(Vec2(512, 307));
        wait(3.1);
        EXPECT_TRUE(g->isPlayEnabled());
        return g;
    }
    Vec2 regionCentre(int step) const {
        Rect r = game->touchRegion(step);
        return Vec2(r.getMidX(), r.getMidY());
    }
    SkeletonAnimation* part(int step) const {
        return game->state().activeParts.at(static_cast<size_t>(step - 1));
    }
    std::string narration(int n) const {
        return gameDir + "zubi_" + game->key() + "_" + std::to_string(n) + ".mp3";
    }
    // Four touches, then on to the moment the stickers take touches.
    void playPicture() {
        for (int step = 1; step <= 4; ++step) {
            tap(regionCentre(step));
            wait(1.2);
        }
        wait(5.3);
        ASSERT_FALSE(game->state().picturePhase);
        ASSERT_TRUE(game->isPlayEnabled());
    }
    Vec2 piece(size_t i) const { return game->state().pieces.at(i)->getPosition(); }
    Vec2 outline(size_t i) const { return game->state().outlines.at(i)->getPosition(); }
    // Three stickers, then on to the moment the next picture takes touches.
    void playStickers() {
        for (size_t i = 0; i < 3; ++i)
            drag(piece(i), outline(i));
        wait(6.2);
    }
};

TEST_F(ChristmasZubiTest, FourVisitsInAShuffledOrderEachWinningCardZero) {
    GameChristmasZubi* g = begin();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->getItemSlotCount(), 4);
    EXPECT_EQ(effects(gameDir + "narr_01.mp3"), 1u);
    const auto& order = g->state().visitOrder;
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(g->state().keys, (std::vector<std::string>{"nerry", "wabo", "kitoki", "fimmy"}));

    std::set<std::string> visited;
    for (int visit = 1; visit <= 4; ++visit) {
        SCOPED_TRACE(visit);
        ASSERT_EQ(g->state().stage, visit);
        visited.insert(g->key());
        ASSERT_EQ(g->state().activeParts.size(), 4u);
        // Character 2's fifth part idles on its own loop; touchable parts start on "1".
        if (g->character() == 2) {
            auto* fifth =
                dynamic_cast<SkeletonAnimation*>(findIn(g->state().pictureLayer, [](Node* n) {
                    auto* s = dynamic_cast<SkeletonAnimation*>(n);
                    return s &&
                           s->getSkeletonFile().find("santa_kitoki_e.json") != std::string::npos;
                }));
            ASSERT_NE(fifth, nullptr);
            EXPECT_EQ(fifth->getCurrent(0)->getAnimationName(), "4");
        }
        EXPECT_EQ(part(1)->getCurrent(0)->getAnimationName(), "1");
        playPicture();
        EXPECT_EQ(effects(narration(5)), 1u);
        EXPECT_EQ(part(4)->getCurrent(0)->getAnimationName(), "3");
        playStickers();
        // Every card is item 0: its sound is card_0 each time.
        EXPECT_EQ(effects(gameDir + "card_0.mp3"), static_cast<size_t>(visit));
    }
    EXPECT_EQ(visited.size(), 4u);
    EXPECT_EQ(g->getWonItemCount(), 4);
    EXPECT_TRUE(g->isEnding());
    EXPECT_TRUE(g->state().activeParts.empty());
}

TEST_F(ChristmasZubiTest, OnlyTheMarkedRegionReactsAndOnlyAfterThePartsAnimation) {
    GameChristmasZubi* g = begin();
    Sprite* arrow = g->state().arrow;
    EXPECT_TRUE(arrow->isVisible());
    // Outside the region of step 1, also on the regions of later steps: nothing at all.
    for (Vec2 at : {Vec2(2, 2), regionCentre(2), regionCentre(3)}) {
        if (g->touchRegion(1).containsPoint(at)) continue;  // regions may overlap
        tap(at);
    }
    EXPECT_EQ(g->state().step, 1);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_EQ(effects(narration(1)), 0u);
    EXPECT_EQ(part(1)->getCurrent(2), nullptr);

    tap(regionCentre(1));
    EXPECT_EQ(effects(narration(1)), 1u);
    EXPECT_FALSE(g->isPlayEnabled());
    EXPECT_FALSE(arrow->isVisible());
    ASSERT_NE(part(1)->getCurrent(2), nullptr);
    EXPECT_EQ(part(1)->getCurrent(2)->getAnimationName(), "2");
    tap(regionCentre(2));  // during the animation: ignored
    tap(regionCentre(1));
    EXPECT_EQ(effects(narration(2)), 0u);
    EXPECT_EQ(effects(narration(1)), 1u);
    wait(1.2);
    EXPECT_EQ(g->state().step, 2);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_TRUE(arrow->isVisible());
    tap(regionCentre(2));
    EXPECT_EQ(effects(narration(2)), 1u);
}

TEST_F(ChristmasZubiTest, TheEndOfAnotherTrackDoesNotCountAsATouch) {
    GameChristmasZubi* g = begin();
    // A part's animation ending on track 1 (or a cleared loop on track 0) leaves the picture
    // where it is: no touch is made of it.
    part(1)->setAnimation(1, "2", false);
    part(2)->clearTracks();
    wait(1.5);
    EXPECT_EQ(g->state().step, 1);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_TRUE(g->state().arrow->isVisible());
    EXPECT_EQ(part(1)->getCurrent(2), nullptr);
    tap(regionCentre(1));
    wait(1.2);
    EXPECT_EQ(g->state().step, 2);
}

TEST_F(ChristmasZubiTest, AStickerSnapsWithinFiftyPointsOfItsOwnOutlineDuringTheMove) {
    GameChristmasZubi* g = begin();
    playPicture();
    Sprite* copy = g->state().copies.at(0);

    // Another sticker's outline never takes it; a release puts it back without a sound.
    down(piece(0));
    EXPECT_EQ(effects(gameDir + "snd1.mp3"), 1u);
    EXPECT_FALSE(g->state().pieces.at(0)->isVisible());
    EXPECT_TRUE(copy->isVisible());
    move(outline(1));
    move(outline(2));
    move(outline(0) + Vec2(50.01f, 0));
    EXPECT_EQ(g->state().stickers, 0);
    up(outline(0) + Vec2(50.01f, 0));
    EXPECT_TRUE(g->state().pieces.at(0)->isVisible());
    EXPECT_FALSE(copy->isVisible());
    EXPECT_EQ(g->state().pieces.at(0)->getTag(), GameChristmasZubi::kToPlace);
    EXPECT_EQ(effects(gameDir + "snd1.mp3"), 1u);

    // At exactly 50 points it snaps while the finger is still down.
    down(piece(0));
    move(outline(0) + Vec2(0, 50));
    EXPECT_EQ(g->state().stickers, 1);
    EXPECT_FALSE(g->state().drag.isHolding());
    EXPECT_EQ(copy->getPosition(), outline(0));
    EXPECT_FALSE(g->state().outlines.at(0)->isVisible());
    EXPECT_EQ(g->state().pieces.at(0)->getTag(), GameChristmasZubi::kPlaced);
    up(outline(0) + Vec2(0, 50));
    EXPECT_FALSE(g->state().pieces.at(0)->isVisible());
    // A placed sticker is not picked again.
    size_t clicks = effects(gameDir + "snd1.mp3");
    tap(piece(0));
    EXPECT_EQ(effects(gameDir + "snd1.mp3"), clicks);

    // A drag cut by the pause box puts the piece back like a release.
    down(piece(1));
    keyBack();
    EXPECT_FALSE(g->state().drag.isHolding());
    EXPECT_TRUE(g->state().pieces.at(1)->isVisible());
    EXPECT_FALSE(g->state().copies.at(1)->isVisible());
}

TEST_F(ChristmasZubiTest, EnglishEndsOnItsTwoFileNarration) {
    GameChristmasZubi* g = begin("christmasZubi_EN");
    EXPECT_TRUE(g->isEnglish());
    for (int visit = 1; visit <= 4; ++visit) {
        playPicture();
        playStickers();
    }
    EXPECT_TRUE(g->isEnding());
    wait(15);
    auto played = played2d();
    ASSERT_GE(played.size(), 2u);
    EXPECT_EQ(played[played.size() - 2], gameDir + "narr_ed.mp3");
    EXPECT_EQ(played.back(), gameDir + "narr_ed2.mp3");
}

}  // namespace
