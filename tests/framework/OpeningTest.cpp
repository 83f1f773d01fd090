// The opening scene and the start of play: what is heard and seen when, and the start button.
#include <algorithm>
#include <cstdlib>

#include "FrameFixture.h"
#include "testing/Snapshot.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;
using namespace frame_test;

namespace {

// Returns the first child of the menu tagged 10 in the opening layer. The result is null when the
// layer is gone, the menu is missing or empty, or the child is not a menu item, so callers check
// it before use.
MenuItem* startButton(GameScene* g) {
    Node* menu = g->getOpeningLayer() ? g->getOpeningLayer()->getChildByTag(10) : nullptr;
    return menu && !menu->getChildren().empty() ? dynamic_cast<MenuItem*>(menu->getChildren().at(0))
                                                : nullptr;
}

TEST_F(FrameTest, OpeningPlaysMusicAtOnceNarrationAfterOneSecondAndArmsStartAfterThree) {
    GameSetup s;
    s.withOpening = true;
    s.opNarrations = 2;
    // The second file starts after 1.0 at the earliest, so with 5 s it lasts until at least 6.0.
    // It is therefore still sounding when the tap after 3 s has to cut it off.
    writeSound("narr_op_2.mp3", 5);
    TestGame* g = start(s);
    ASSERT_NE(g->getOpeningLayer(), nullptr);
    // While the opening is shown the option button is off, and the game has not been told to
    // begin.
    EXPECT_FALSE(g->getOptionMenu()->isEnabled());
    EXPECT_TRUE(g->begunAt.empty());

    auto music = calls("playBackgroundMusic");
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0].path, "minigame_assets/sound/game_intro.mp3");
    EXPECT_TRUE(music[0].loop);
    EXPECT_NEAR(music[0].time, 0, 1e-6);

    // The opening text, and everything inside the picture fading in over 1 s.
    auto* label = harness->findType<Label>(g->getOpeningLayer());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getString(), "Open");
    EXPECT_EQ(label->getPosition(), Vec2(512, 80));
    EXPECT_EQ(label->getOutlineSize(), 5);
    auto* inside = harness->findType<Sprite>(g->getOpeningLayer());
    ASSERT_NE(inside, nullptr);
    // The fade has barely started, so the opacity is close to 0; at 1.05 it must have reached the
    // full 255.
    EXPECT_LT(inside->getOpacity(), 30);

    // The checks sit 0.05 s on either side of the moment something is due, which is three frames
    // and so wider than the frame tolerance.
    advanceTo(0.95);
    EXPECT_TRUE(played2d().empty());
    MenuItem* button = startButton(g);
    ASSERT_NE(button, nullptr);
    // The button is as large as the whole picture, so a tap anywhere starts the game, such as the
    // one at (500, 300).
    EXPECT_EQ(button->getContentSize(), Size(1024, 614));
    advanceTo(1.05);
    EXPECT_EQ(inside->getOpacity(), 255);
    ASSERT_EQ(played2d(), std::vector<std::string>{gameDir + "narr_op.mp3"});
    EXPECT_NEAR(calls("play2d")[0].time, 1.0, 1.0 / 60 + 1e-6);

    // A tap before 3 s does nothing; the second narration file follows the first.
    harness->tap(500, 300);
    EXPECT_TRUE(g->begunAt.empty());
    // The tap came at 1.05, before the button was armed. It must be dropped, not kept and acted on
    // later.
    EXPECT_FALSE(g->isButtonReady());
    advanceTo(2.95);
    EXPECT_FALSE(button->isEnabled());
    ASSERT_EQ(played2d().size(), 2u);
    EXPECT_EQ(played2d()[1], gameDir + "narr_op_2.mp3");
    advanceTo(3.05);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(g->isButtonReady());

    harness->tap(500, 300);
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/game_base_5.mp3").size(), 1u);
    ASSERT_EQ(host.callsOf("stopMusicJni").size(), 1u);
    // The opening narration was cut off; the chain does not report an end.
    EXPECT_FALSE(AudioMonitor::isPlaying(gameDir + "narr_op_2.mp3"));
    // Play does not begin inside the tap: the opening layer is taken away and the game told to
    // begin within the next two frames.
    harness->frames(2);
    ASSERT_EQ(g->begunAt.size(), 1u);
    EXPECT_EQ(g->getOpeningLayer(), nullptr);
    EXPECT_TRUE(g->getOptionMenu()->isEnabled());
    // The music has changed from the intro to the play music by the time the game has begun.
    EXPECT_EQ(AudioMonitor::music().path, "minigame_assets/sound/play0.mp3");
    advanceTo(6);
    EXPECT_TRUE(g->finishedAt.empty());
}

TEST_F(FrameTest, StartWithASkeletonSwitchesItToItsSecondAnimation) {
    GameSetup s;
    s.withOpening = true;
    s.skeleton = "minigame_assets/game_Zubi01_01/a_wabo";  // a figure with animations 1 and 2
    TestGame* g = start(s);
    auto* skeleton = harness->findType<SkeletonAnimation>(g->getOpeningLayer());
    ASSERT_NE(skeleton, nullptr);
    // This is the middle of the 1024 by 614 picture.
    EXPECT_EQ(skeleton->getPosition(), Vec2(512, 307));
    EXPECT_EQ(skeleton->getLocalZOrder(), 2);
    EXPECT_EQ(skeleton->getTag(), 0);
    EXPECT_EQ(skeleton->currentAnimations().at(0), "1");
    // The button is armed at 3 s, so a tap from 3.1 on is accepted.
    advanceTo(3.1);
    EXPECT_EQ(skeleton->getOpacity(), 255);
    harness->tap(500, 300);
    // Looked at straight after the tap, before more frames are asked for, because the opening
    // layer that holds the skeleton is removed soon after a start.
    EXPECT_EQ(skeleton->currentAnimations().at(0), "2");
    EXPECT_EQ(calls("playEffect", gameDir + "zubi_main.mp3").size(), 1u);
}

// With no opening there is nothing to wait for: the game begins at time 0 while the veil is still
// nearly opaque, so play is running before it can be seen clearly.
TEST_F(FrameTest, WithoutOpeningPlayStartsAtOnceBehindAThreeSecondVeil) {
    TestGame* g = start();
    ASSERT_EQ(g->begunAt.size(), 1u);
    EXPECT_NEAR(g->begunAt[0], 0, 1e-9);
    EXPECT_EQ(AudioMonitor::music().path, "minigame_assets/sound/play0.mp3");
    EXPECT_TRUE(g->getOptionMenu()->isEnabled());
    EXPECT_TRUE(played2d().empty());  // no opening, no opening narration

    auto veils = colourLayersAt(99);
    ASSERT_EQ(veils.size(), 1u);
    EXPECT_GT(veils[0]->getOpacity(), 240);
    // The veil is removed from its parent when its fade ends. The extra reference keeps the object
    // alive so that its missing parent can still be checked; the release below gives it back.
    veils[0]->retain();
    advanceTo(1.5);
    // Halfway through the 3 s fade the opacity is half of 255, about 128.
    EXPECT_NEAR(veils[0]->getOpacity(), 128, 10);
    advanceTo(3.05);
    EXPECT_EQ(veils[0]->getParent(), nullptr);
    veils[0]->release();
    EXPECT_TRUE(colourLayersAt(99).empty());
    // No countdown was asked for.
    EXPECT_EQ(spriteOfFrame("icon_start_3.png"), nullptr);
    EXPECT_TRUE(calls("playEffect", "minigame_assets/sound/game_base_1.mp3").empty());
}

TEST_F(FrameTest, TheCountdownShowsThroughTheFadingVeil) {
    GameSetup s;
    s.countdown = true;
    TestGame* g = start(s);
    // At 0.5 s the figure 3 has just come up while the veil has used only a sixth of its 3 s fade,
    // so this is the moment when the order of the two matters most.
    advanceTo(0.5);
    Sprite* three = spriteOfFrame("icon_start_3.png", g);
    ASSERT_NE(three, nullptr);
    Rect box = three->getBoundingBox();
    Image shot = test::renderToImage(harness->scene());
    // The picture is written to disk only when the environment variable is exactly "1".
    if (const char* keep = getenv("PLAYNEST_KEEP_SNAPSHOTS"); keep && std::string(keep) == "1")
        test::savePng(shot, "countdown_0.5s.png");
    // The veil is still about 0.8 opaque: under it nothing gets brighter than a fifth of white.
    int brightest = 0;
    for (int y = static_cast<int>(box.getMinY()); y < static_cast<int>(box.getMaxY()); ++y)
        for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
            // Scene positions count y from the bottom and image rows count from the top, so y = 0
            // is read from row kHeight - 1.
            Color4B c = shot.at(x, static_cast<int>(design::kHeight) - 1 - y);
            brightest = std::max({brightest, int(c.r), int(c.g), int(c.b)});
        }
    // A value above 200 cannot come through the veil, so the sign must be drawn over it.
    EXPECT_GT(brightest, 200);
    Color4B corner = shot.at(5, 5);  // veil over nothing
    // At 0.5 s the veil lets through 0.5 / 3, a sixth of full brightness, which is about 43 of 255
    // and so under 50.
    EXPECT_LT(std::max({int(corner.r), int(corner.g), int(corner.b)}), 50);
}

TEST_F(FrameTest, CountdownShowsThreeTwoOneAndTheStartSign) {
    GameSetup s;
    s.countdown = true;
    TestGame* g = start(s);
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/game_base_1.mp3").size(), 1u);
    struct Step {
        const char* frame;
        double shows;
        double gone;
    };
    // The numbers 3, 2 and 1 hold for one second each, and the start sign stays for two.
    const Step steps[] = {{"icon_start_3.png", 0.5, 1.5},
                          {"icon_start_2.png", 1.5, 2.5},
                          {"icon_start_1.png", 2.5, 3.5},
                          {"icon_start_4.png", 3.5, 5.5}};
    std::vector<Sprite*> signs;
    for (const auto& st : steps) {
        // The four signs are already in the scene at the start, invisible until their turn, so
        // they can be collected before any time passes.
        Sprite* sign = spriteOfFrame(st.frame, g);
        ASSERT_NE(sign, nullptr) << st.frame;
        EXPECT_EQ(sign->getPosition(), Vec2(512, 307));
        EXPECT_GT(sign->getLocalZOrder(), GameScene::kVeilZ);  // over the fading veil
        // Each sign leaves the scene when its turn is over, and these references keep the pointers
        // usable for the checks on getParent(). The loop at the end releases them.
        sign->retain();
        signs.push_back(sign);
    }
    for (size_t i = 0; i < 4; ++i) {
        // The margin of 0.04 s is a little more than two frames: the sign is still fully clear
        // before its time and well visible after it.
        advanceTo(steps[i].shows - 0.04);
        EXPECT_EQ(signs[i]->getOpacity(), 0) << steps[i].frame;
        advanceTo(steps[i].shows + 0.04);
        EXPECT_GT(signs[i]->getOpacity(), 200) << steps[i].frame;
        if (i < 3) {
            EXPECT_GT(signs[i]->getScale(), 1.8f);  // it starts large and shrinks
        }
    }
    advanceTo(3.6);
    // By 3.6 the figures are gone, the last of them at 3.5, and the start sign has just appeared.
    EXPECT_EQ(signs[0]->getParent(), nullptr);
    EXPECT_EQ(signs[2]->getParent(), nullptr);
    EXPECT_NE(signs[3]->getParent(), nullptr);
    advanceTo(5.45);
    EXPECT_NE(signs[3]->getParent(), nullptr);
    // The start sign settles at 1.2 times its size and is still there shortly before it goes at
    // 5.5.
    EXPECT_NEAR(signs[3]->getScale(), 1.2f, 0.01f);
    advanceTo(5.6);
    EXPECT_EQ(signs[3]->getParent(), nullptr);
    for (auto* sign : signs)
        sign->release();
}

TEST_F(FrameTest, BaseSetUpBuildsSlotsOptionButtonAndStarEffect) {
    GameSetup s;
    s.slots = 4;
    TestGame* g = start(s);
    EXPECT_EQ(g->getGameDirectory(), "minigame_assets/game_FrameTest/");
    EXPECT_EQ(g->getOpText(), "Open");
    EXPECT_EQ(g->getEdText(), "The end");
    EXPECT_EQ(g->text("hello"), "Hi");
    Node* slots = g->getItemSlotLayer();
    EXPECT_EQ(slots->getLocalZOrder(), 12);
    ASSERT_EQ(slots->getChildrenCount(), 4u);
    // Slots lie 75 apart from x = 40, so the four stand at 40, 115, 190 and 265. Their y of 574 is
    // 40 below the top edge at 614.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(slots->getChildByTag(i)->getPosition(), Vec2(40 + 75.0f * i, 574));
    auto* option = g->getOptionMenu()->getChildren().at(0);
    // The option button is 40 in from the right and top edges: 1024 - 40 and 614 - 40.
    EXPECT_EQ(option->getPosition(), Vec2(984, 574));
    EXPECT_EQ(g->getOptionMenu()->getLocalZOrder(), 10);

    g->showEffect(Vec2(100, 100));
    // The star is looked up by its z order, 98, and the same test shows after 0.6 s that it has
    // removed itself.
    Node* star = nullptr;
    for (auto* c : g->getChildren())
        if (c->getLocalZOrder() == 98) star = c;
    ASSERT_NE(star, nullptr);
    EXPECT_FLOAT_EQ(star->getScale(), 1.2f);
    // The first picture of the star's animation is set by a running frame, so the name is read
    // only after two of them.
    harness->frames(2);
    EXPECT_EQ(static_cast<Sprite*>(star)->getSpriteFrameName(), "effectStar0.png");
    advanceTo(harness->time() + 0.6);
    for (auto* c : g->getChildren())
        EXPECT_NE(c->getLocalZOrder(), 98);
    // Set-up and effect together must not have asked for an asset that could not be found.
    EXPECT_TRUE(AssetAudit::missing().empty());
}

TEST_F(FrameTest, MissingGameTextsLeaveEmptyTextsAndTheGameRuns) {
    // The files have to go before start(), since the game reads its texts while it is set up.
    removeGameFile("strings.json");
    removeGameFile("strings_game.xml");
    TestGame* g = start();
    EXPECT_EQ(g->getOpText(), "");
    EXPECT_EQ(g->getEdText(), "");
    // Looking up a text is allowed without the file and gives an empty string, so callers need no
    // check of their own.
    EXPECT_EQ(g->text("hello"), "");
    EXPECT_EQ(g->begunAt.size(), 1u);
}

TEST_F(FrameTest, BrokenOrIncompleteStringsJsonLeavesTheMissingTextEmpty) {
    // The value of edText is a number, not a string. It counts as missing, while the valid opText
    // next to it is still used.
    writeGameFile("strings.json", R"({"opText": "Only the opening", "edText": 7})");
    TestGame* g = start();
    EXPECT_EQ(g->getOpText(), "Only the opening");
    EXPECT_EQ(g->getEdText(), "");
    // The old harness is destroyed first. Assigning make_unique directly would build the second
    // one while the first still existed.
    harness.reset();
    harness = std::make_unique<test::Harness>();
    writeGameFile("strings.json", "{ not json");
    g = start();
    EXPECT_EQ(g->getOpText(), "");
    // The texts fall back to empty ones, but a file that cannot be parsed leaves its name in the
    // log.
    EXPECT_TRUE(harness->logged("strings.json"));
}

}  // namespace

namespace {

class ChristmasFrameTest : public FrameTest {
  protected:
    // The key is what turns this fixture into a Christmas game; the set-up otherwise comes from
    // the base fixture.
    std::string key() const override { return "christmasZubi_EN"; }
};

TEST_F(ChristmasFrameTest, ChristmasKeysUseTheirOwnMusicAFadeOfThreeSecondsAndTwoEndingFiles) {
    // The ending's second file is narr_ed2.mp3, without the underscore that narr_op_2.mp3 has.
    for (const char* n : {"bgm_op.mp3", "bgm_main.mp3", "bgm_ed.mp3", "narr_ed2.mp3"})
        writeSound(n, 1.0);
    GameSetup s;
    s.withOpening = true;
    TestGame* g = start(s);
    EXPECT_EQ(AudioMonitor::music().path, gameDir + "bgm_op.mp3");
    advanceTo(3.1);
    harness->tap(500, 300);
    // The tap at 3.1 does not begin play at once. The fade takes 3 s, so 2.9 s later nothing has
    // begun, and at 3.1 s after the tap it has.
    advanceTo(harness->time() + 2.9);
    EXPECT_TRUE(g->begunAt.empty());
    advanceTo(harness->time() + 0.2);
    ASSERT_EQ(g->begunAt.size(), 1u);
    EXPECT_EQ(AudioMonitor::music().path, gameDir + "bgm_main.mp3");

    AudioMonitor::clearHistory();
    g->initEndingScene(Sprite::create("minigame_assets/load_back.jpg"), nullptr, "");
    EXPECT_EQ(AudioMonitor::music().path, gameDir + "bgm_ed.mp3");
    // The ending music of the game takes over at once, and the shared ending sound must not play
    // on top of it.
    EXPECT_TRUE(calls("playEffect", "minigame_assets/sound/game_base_4.mp3").empty());
    advanceTo(harness->time() + 4);
    std::vector<std::string> expected{gameDir + "narr_ed.mp3", gameDir + "narr_ed2.mp3"};
    EXPECT_EQ(played2d(), expected);

    // With sound off the two-file ending stays silent like every other ending.
    AudioMonitor::clearHistory();
    // Switched off after the ending has played once with sound, so the silence that follows comes
    // from the switch and not from missing files.
    Util::getInstance()->setIsBackground(false);
    g->endingNarration();
    advanceTo(harness->time() + 3);
    EXPECT_TRUE(played2d().empty());
}

}  // namespace
