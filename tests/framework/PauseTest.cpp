// The pause box: opened by the option button or the back key, what it freezes, its sound
// switch, and what each back press does.
#include <limits>

#include "FrameFixture.h"
#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "core/Action.h"
#include "nodes/ClippingNode.h"
#include "nodes/Menu.h"
#include "shell/AppEntry.h"
#include "core/ActionManager.h"
#include "widgets/BlingBling.h"
#include "widgets/MyMenuItem.h"

using namespace pn;
using namespace frame_test;

namespace {

class PauseTest : public FrameTest {
  protected:
    // home, sound, cancel
    std::vector<MyMenuItem*> boxItems() const {
        // Tests index this list, so its order matters. The layer goes away when the box closes;
        // call this only while the box is open and fetch the list again after reopening.
        return harness->findAllType<MyMenuItem>(game->getPauseLayer());
    }
    // Goes through a real touch at the button's screen position, so a disabled menu or a layer on
    // top can swallow it; tests rely on that.
    void tapOption() { tapNode(game->getOptionMenu()->getChildren().at(0)); }
};

TEST_F(PauseTest, OptionButtonOpensTheBoxAndFreezesThePlayField) {
    TestGame* g = start();
    writeSound("long.mp3", 30);
    // 30 s outlasts the whole test, so a change of state can only come from the box and not from
    // the sound ending.
    int narration = g->playEffectNew(gameDir + "long.mp3", false);
    SimpleAudioEngine::getInstance()->playBackgroundMusic("minigame_assets/sound/play0.mp3", true);
    auto* mover = Sprite::create();
    g->addChild(mover);
    mover->runAction(MoveBy::create(10, Vec2(100, 0)));
    bool delayedRan = false;
    g->runAction(
        Sequence::create(DelayTime::create(1), CallFunc::create([&] { delayedRan = true; })));
    // A tenth of a second: the mover has started, while the 1 s delay is still far from over.
    harness->frames(6);

    tapOption();
    ASSERT_TRUE(g->isPaused());
    ASSERT_NE(g->getPauseLayer(), nullptr);
    EXPECT_EQ(g->getPauseLayer()->getLocalZOrder(), 101);
    EXPECT_FALSE(g->getOptionMenu()->isEnabled());
    // Records how the box was opened; BackPressesDuringPlay shows that the back key treats a box
    // opened by the button differently.
    EXPECT_FALSE(g->isBackKeyPause());
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/ui_base_10.mp3").size(), 1u);
    EXPECT_EQ(AudioMonitor::state(narration), SoundState::Paused);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Paused);
    EXPECT_TRUE(Util::getInstance()->soundsHeldByPause);

    auto items = boxItems();
    ASSERT_EQ(items.size(), 3u);
    // Two levels up from an item, past the menu that holds it, is the node whose height centres
    // the row.
    float h = items[0]->getParent()->getParent()->getContentSize().height;
    EXPECT_EQ(items[0]->getPosition(), Vec2(59.5f, h / 2));
    EXPECT_EQ(items[1]->getPosition(), Vec2(150.5f, h / 2 - 11.5f));
    EXPECT_FLOAT_EQ(items[1]->getScale(), 1.3f);
    EXPECT_EQ(items[2]->getPosition(), Vec2(243.5f, h / 2));

    float x = mover->getPositionX();
    // Longer than the 1 s delay, so delayedRan would turn true here if the scene's own actions
    // kept running.
    advanceTo(harness->time() + 2);
    EXPECT_FLOAT_EQ(mover->getPositionX(), x);
    EXPECT_FALSE(delayedRan);  // the scene's own delayed steps wait too

    tapNode(items[2]);  // cancel
    EXPECT_FALSE(g->isPaused());
    EXPECT_EQ(g->getPauseLayer(), nullptr);
    EXPECT_TRUE(g->getOptionMenu()->isEnabled());
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/ui_base_2.mp3").size(), 1u);
    EXPECT_EQ(AudioMonitor::state(narration), SoundState::Playing);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Playing);
    EXPECT_FALSE(Util::getInstance()->soundsHeldByPause);
    // The delay had already used about 0.1 s before the pause, so 1.1 s more is enough to finish
    // it.
    advanceTo(harness->time() + 1.1);
    EXPECT_GT(mover->getPositionX(), x);
    EXPECT_TRUE(delayedRan);
}

// A wipe whose stencil moves (the shadow game's screen) stands still under the pause box.
TEST_F(PauseTest, TheBoxFreezesAClippingNodesStencil) {
    TestGame* g = start();
    auto* stencil = Sprite::create();
    stencil->setContentSize(Size(200, 100));
    // The stencil is handed to create() and not added with addChild(), so a freeze that walks only
    // child lists could miss it.
    auto* clip = ClippingNode::create(stencil);
    g->addChild(clip);
    stencil->runAction(MoveBy::create(10, Vec2(0, 100)));
    harness->frames(6);
    tapOption();
    ASSERT_TRUE(g->isPaused());
    const float y = stencil->getPositionY();
    advanceTo(harness->time() + 1);
    EXPECT_FLOAT_EQ(stencil->getPositionY(), y);
    tapNode(boxItems()[2]);  // cancel
    ASSERT_FALSE(g->isPaused());
    advanceTo(harness->time() + 1);
    EXPECT_GT(stencil->getPositionY(), y);
}

TEST_F(PauseTest, BackPressesDuringPlay) {
    struct Case {
        const char* what;
        bool openWithOption;
        // after each back press: is the box open?
        std::vector<bool> openAfter;
    };
    // In the second row the button opens the box, press 1 leaves it open, press 2 closes it and
    // press 3 opens it again. That third opening comes from the back key.
    const Case cases[] = {
        {"back opens, back closes", false, {true, false, true, false}},
        {"option opens, first back only arms, second closes", true, {true, false, true}},
    };
    for (const auto& c : cases) {
        // Destroys the old harness first; assigning make_unique directly would build the new one
        // while the old was still alive.
        harness.reset();
        harness = std::make_unique<test::Harness>();
        TestGame* g = start();
        if (c.openWithOption) {
            tapOption();
            ASSERT_TRUE(g->isPaused()) << c.what;
        }
        for (size_t i = 0; i < c.openAfter.size(); ++i) {
            harness->keyBack();
            harness->frames(1);
            EXPECT_EQ(g->isPaused(), c.openAfter[i]) << c.what << ", press " << i + 1;
            EXPECT_EQ(g->getPauseLayer() != nullptr, c.openAfter[i]) << c.what;
        }
        // Three items belong to the box and one lies outside it. Counting the whole scene also
        // catches a box left behind by an earlier press: the first case ends closed with 1, the
        // second open with 4.
        EXPECT_EQ(harness->findAllType<MyMenuItem>().size(), g->isPaused() ? 4u : 1u) << c.what;
    }
}

TEST_F(PauseTest, BackDuringTheOpeningOpensTheBoxAndClosesItAgain) {
    GameSetup s;
    s.withOpening = true;
    TestGame* g = start(s);
    harness->keyBack();
    EXPECT_TRUE(g->isPaused());
    // Opened by the back key, so a single press further down is enough to close it.
    EXPECT_TRUE(g->isBackKeyPause());
    // The start button's 3 s wait is frozen with the rest.
    advanceTo(4);
    EXPECT_FALSE(g->isButtonReady());
    harness->keyBack();
    EXPECT_FALSE(g->isPaused());
    // The wait had barely begun when the box opened, so nearly 3 s remain from about 4 s on; 7.5
    // leaves a margin past 7.
    advanceTo(7.5);
    EXPECT_TRUE(g->isButtonReady());
}

TEST_F(PauseTest, ResumeUnderTheOpeningLeavesTheOptionButtonOff) {
    GameSetup s;
    s.withOpening = true;
    TestGame* g = start(s);
    Menu* option = g->getOptionMenu();
    harness->keyBack();
    harness->keyBack();
    ASSERT_FALSE(g->isPaused());
    // Closing the box must restore the button's earlier state, which is off during the opening,
    // and not simply switch it on.
    EXPECT_FALSE(option->isEnabled());
    tapOption();  // under the opening layer: the box must not open
    EXPECT_FALSE(g->isPaused());

    // Once play has started the round trip gives the button back.
    advanceTo(3.1);
    // Past the 3 s wait the start button accepts this tap; begunAt below confirms that play began
    // exactly once.
    harness->tap(512, 307);
    wait(0.1);
    ASSERT_EQ(g->begunAt.size(), 1u);
    EXPECT_TRUE(option->isEnabled());
    harness->keyBack();
    harness->keyBack();
    // The same two presses as before, but the button was on when the box opened, so it comes back
    // on.
    EXPECT_TRUE(option->isEnabled());
    tapOption();
    EXPECT_TRUE(g->isPaused());
}

TEST_F(PauseTest, WhatTheGamePausedItselfStaysPausedThroughTheBox) {
    TestGame* g = start();
    auto* twinkle = BlingBling::create(Size(300, 300), BlingBling::kTwinkle, 1, 0, false);
    ASSERT_NE(twinkle, nullptr);
    g->addChild(twinkle);
    auto* mover = Sprite::create();
    g->addChild(mover);
    mover->runAction(MoveBy::create(10, Vec2(100, 0)));
    wait(0.5);
    // The game's own pause, made before the box opens. Closing the box must not undo it, though a
    // resume applied to the whole tree would.
    twinkle->pauseBlingAction();
    // The sparkles still under way when the game froze them.
    std::vector<std::pair<Sprite*, uint8_t>> frozen;
    // Picks sparkles still attached and with an action under way, and notes their opacity so that
    // any later progress shows up.
    for (Sprite* s : twinkle->getSparkles())
        if (s->getParent() == twinkle && s->getNumberOfRunningActions() > 0)
            frozen.push_back({s, s->getOpacity()});
    // Without a few frozen sparkles the loop at the end would check nothing and still pass.
    ASSERT_GT(frozen.size(), 3u);

    tapOption();
    wait(1);
    tapNode(boxItems()[2]);  // cancel
    ASSERT_FALSE(g->isPaused());
    // The mover is the control: it was paused only by the box, so it must move again while the
    // sparkles stay still.
    float before = mover->getPositionX();
    wait(1);
    EXPECT_GT(mover->getPositionX(), before);  // the box's own pause was lifted
    auto* actions = Director::getInstance()->getActionManager();
    for (const auto& [sparkle, opacity] : frozen) {
        EXPECT_TRUE(actions->isTargetPaused(sparkle));
        EXPECT_EQ(sparkle->getOpacity(), opacity);
        EXPECT_EQ(sparkle->getParent(), twinkle);
    }
}

TEST_F(PauseTest, SoundButtonSwitchesStoresAndSetsVolumes) {
    TestGame* g = start();
    tapOption();
    MyMenuItem* sound = boxItems()[1];
    // The cast is unchecked, so it may be used only on items whose images are sprites, as the
    // sound button's are.
    auto frameOf = [&](Node* image) { return static_cast<Sprite*>(image)->getSpriteFrameName(); };
    EXPECT_EQ(frameOf(sound->getNormalImage()), "edit_1.png");

    tapNode(sound);
    EXPECT_FALSE(Util::getInstance()->soundOn);
    // The default passed is the opposite of the expected value, so a key that was never stored
    // fails the check; the switch back on below uses false in the same way.
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isBackSound", true));
    EXPECT_FALSE(UserDefault::getInstance()->isDirty());  // flushed
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(AudioMonitor::effectsVolume(), 0.0f);
    EXPECT_EQ(frameOf(sound->getNormalImage()), "edit_1_1.png");
    EXPECT_EQ(frameOf(sound->getSelectedImage()), "edit_1_1.png");
    EXPECT_FLOAT_EQ(sound->getSelectedImage()->getScale(), 1.1f);

    tapNode(sound);
    EXPECT_TRUE(Util::getInstance()->soundOn);
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isBackSound", false));
    // Switching on restores each player's own level, 0.8 for music and 1.0 for effects, and not a
    // common one.
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(AudioMonitor::effectsVolume(), 1.0f);
    EXPECT_EQ(frameOf(sound->getNormalImage()), "edit_1.png");
    // One click for each of the two presses so far, including the press that turned the sound off.
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/ui_base_1.mp3").size(), 2u);

    // A box opened with sound off shows the off picture.
    tapNode(sound);
    tapNode(boxItems()[2]);
    tapOption();
    EXPECT_EQ(frameOf(boxItems()[1]->getNormalImage()), "edit_1_1.png");
    (void)g;
}

TEST_F(PauseTest, ComingBackFromTheBackgroundUnderTheBoxResumesNothing) {
    TestGame* g = start();
    writeSound("long.mp3", 30);
    int id = g->playEffectNew(gameDir + "long.mp3", false);
    tapOption();
    // The app's background and foreground calls are made by hand here, with no frames run between
    // them.
    AppEntry app;
    app.applicationDidEnterBackground();
    app.applicationWillEnterForeground();
    // Gives a resume that is put off to a later frame the chance to show itself before the states
    // are checked.
    harness->frames(2);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Paused);
    // This test starts no music itself; what it checks is the music already set going by start().
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Paused);
    // Closing the box is what resumes the sounds, so the hold outlives the trip to the background.
    tapNode(boxItems()[2]);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Playing);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Playing);

    // Without the box the foreground resumes as before.
    app.applicationDidEnterBackground();
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Paused);
    app.applicationWillEnterForeground();
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Playing);
}

TEST_F(PauseTest, TheBackgroundPausesLoopsOfBothPlayersAndLeavesOneShotEffects) {
    TestGame* g = start();
    writeSound("long.mp3", 30);
    writeSound("loop.mp3", 1);
    auto* audio = SimpleAudioEngine::getInstance();
    // Filling the table starts the sounds, row by row from the top. Ids from both players are
    // looked up in the same monitor, and each row lists the state expected in the background and
    // after the return.
    const struct {
        const char* what;
        int id;
        SoundState inBackground, back;
    } sounds[] = {
        {"simple loop", static_cast<int>(audio->playEffect(gameDir + "loop.mp3", true)),
         SoundState::Paused, SoundState::Playing},
        {"simple one-shot", static_cast<int>(audio->playEffect(gameDir + "long.mp3")),
         SoundState::Playing, SoundState::Playing},
        {"engine loop", g->playEffectNew(gameDir + "loop.mp3", true), SoundState::Paused,
         SoundState::Playing},
        {"simple loop the game paused",
         static_cast<int>(audio->playEffect(gameDir + "loop.mp3", true)), SoundState::Paused,
         SoundState::Paused},
    };
    // Row 3 is paused before the app leaves, so the return must tell it apart from the loop in row
    // 0, which the background paused.
    audio->pauseEffect(static_cast<unsigned>(sounds[3].id));
    // 90 frames are 1.5 s, so the 1 s loops have wrapped once, while the 30 s one-shot is still in
    // its first run.
    harness->frames(90);  // past the loops' first turn
    AppEntry app;
    app.applicationDidEnterBackground();
    for (const auto& s : sounds)
        EXPECT_EQ(AudioMonitor::state(s.id), s.inBackground) << s.what << " in the background";
    harness->frames(2);
    app.applicationWillEnterForeground();
    for (const auto& s : sounds)
        EXPECT_EQ(AudioMonitor::state(s.id), s.back) << s.what << " back in the foreground";
}

// Whatever z a game uses, before the box opens or while it is open, the box is drawn last.
TEST_F(PauseTest, TheBoxStaysAboveEveryLayerTheGameAdds) {
    TestGame* g = start();
    // Far above the 101 the box has in a plain game, so a fixed z for the box would fail the first
    // check.
    g->addChild(LayerColor::create(Color4B(255, 0, 0, 255)), 500000);
    tapOption();
    Node* box = g->getPauseLayer();
    ASSERT_NE(box, nullptr);
    // Sorts before looking, because the last child in sorted order is the one drawn on top.
    auto drawnLast = [&] {
        g->sortAllChildren();
        return g->getChildren().back();
    };
    EXPECT_EQ(drawnLast(), box);
    // Added while the box is open: at its very z, far above it, and as high as z goes.
    for (int z : {box->getLocalZOrder(), 9999999, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(z);
        g->addChild(LayerColor::create(Color4B(0, 255, 0, 255)), z);
        EXPECT_EQ(drawnLast(), box);
    }
    // Cancel must still receive its tap with four full layers added to the game.
    tapNode(boxItems()[2]);
    EXPECT_EQ(g->getPauseLayer(), nullptr);
}

TEST_F(PauseTest, HomeInTheBoxLeavesAtOnce) {
    TestGame* g = start();
    tapOption();
    tapNode(boxItems()[0]);
    // Checked before another frame runs: leaving is decided by the tap itself.
    EXPECT_TRUE(g->isLeaving());
    harness->frames(1);  // the director ends and lets the scene go
    EXPECT_TRUE(harness->director()->hasEnded());
    // Util is shared beyond this scene, so a hold left set would outlast the game that set it.
    EXPECT_FALSE(Util::getInstance()->soundsHeldByPause);
    EXPECT_EQ(host.callsOf("stopMusicJni").size(), 1u);
}

}  // namespace
