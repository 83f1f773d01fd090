// Won items flying into the slots, and the ending: its timings, the items shown again, the home
// button, the back key and leaving.
#include "FrameFixture.h"
#include "audio/AudioEngine.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"

using namespace pn;
using namespace frame_test;

namespace {

// Adds lookups for the parts of the ending to the frame fixture. They search afresh on each call,
// so they follow the layer when it is removed or rebuilt. itemMenu and homeButton go straight
// through endingLayer and therefore need an ending that has been built.
class EndingTest : public FrameTest {
  protected:
    SpriteFrame* frame(const std::string& name) {
        return SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }
    Sprite* endPicture() { return Sprite::create("minigame_assets/load_back.jpg"); }
    Node* endingLayer() { return game->getChildByTag(GameScene::kEndingLayerTag); }
    // The item menu carries tag 0 like the end picture; it is the menu at z-order 3.
    Node* itemMenu() {
        for (auto* c : endingLayer()->getChildren())
            if (dynamic_cast<Menu*>(c) && c->getTag() == 0 && c->getLocalZOrder() == 3) return c;
        return nullptr;
    }
    // Tells the button's menu from the item menu by its z-order of 2 and takes the first entry.
    MenuItem* homeButton() {
        for (auto* c : endingLayer()->getChildren())
            if (auto* m = dynamic_cast<Menu*>(c); m && m->getLocalZOrder() == 2)
                return static_cast<MenuItem*>(m->getChildren().at(0));
        return nullptr;
    }
    // Wins items with the given numbers, one after the other, letting each flight finish.
    void win(std::initializer_list<std::pair<const char*, int>> items) {
        for (const auto& [name, n] : items) {
            game->showGetItemPopup(frame(name), n);
            advanceTo(harness->time() + 2.2);
        }
    }
};

TEST_F(EndingTest, WonItemsFlyIntoTheSlotsLeftToRightWhateverTheirNumber) {
    TestGame* g = start();
    g->showGetItemPopup(frame("home.png"), 2);
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.5f);
    // The number passed with the item picks its sound, here card_2.mp3; it has no say in the slot.
    EXPECT_EQ(calls("playEffect", gameDir + "card_2.mp3").size(), 1u);
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/game_base_3.mp3").size(), 1u);
    Sprite* popup = spriteOfFrame("home.png", g);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getParent()->getLocalZOrder(), 100);
    advanceTo(harness->time() + 0.98);
    EXPECT_NEAR(popup->getScale(), 1.0f, 0.05f);  // popup scale of type 1
    advanceTo(harness->time() + 2.2);
    win({{"cancel.png", 0}});

    Node* slots = g->getItemSlotLayer();
    ASSERT_EQ(g->getWonItemCount(), 2);
    // A won item is tagged 10 plus the index of its slot, while the slot itself carries the bare
    // index. The second item was won with number 0 and still lands in slot 1, because slots fill
    // in the order of winning.
    auto* first = dynamic_cast<Sprite*>(slots->getChildByTag(10));
    auto* second = dynamic_cast<Sprite*>(slots->getChildByTag(11));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getSpriteFrameName(), "home.png");
    EXPECT_EQ(second->getSpriteFrameName(), "cancel.png");
    EXPECT_EQ(first->getPosition(), slots->getChildByTag(0)->getPosition());
    EXPECT_EQ(second->getPosition(), slots->getChildByTag(1)->getPosition());
    EXPECT_FLOAT_EQ(first->getScale(), 0.15f);
    // Only the frame's own hidden popup layer is left at z-order 100.
    int popups = 0;
    // Counting the children at this z-order shows that the popups of both won items were removed
    // once their flights ended.
    for (auto* c : g->getChildren())
        if (c->getLocalZOrder() == 100) ++popups;
    EXPECT_EQ(popups, 1);
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.5f);  // left lowered
}

TEST_F(EndingTest, AnItemBeyondTheLastSlotShowsItsPopupButDoesNotFly) {
    GameSetup s;
    s.slots = 1;
    TestGame* g = start(s);
    win({{"home.png", 0}, {"cancel.png", 1}});
    EXPECT_EQ(g->getWonItemCount(), 1);
    // The sound shows that the second item got its popup although the only slot was taken; the
    // checks below show that neither a slot copy nor the popup sprite remains.
    EXPECT_EQ(calls("playEffect", gameDir + "card_1.mp3").size(), 1u);
    EXPECT_EQ(g->getItemSlotLayer()->getChildByTag(11), nullptr);
    EXPECT_EQ(spriteOfFrame("cancel.png", g), nullptr);
    EXPECT_TRUE(harness->logged("no free item slot"));
}

TEST_F(EndingTest, EndingTimingsAndLeavingThroughTheHomeButton) {
    GameSetup s;
    s.slots = 2;
    TestGame* g = start(s);
    advanceTo(1);
    // The ending starts one second into the run, so all times below are measured from here and not
    // from zero.
    double t0 = harness->time();
    Sprite* picture = endPicture();
    g->initEndingScene(picture, nullptr, "");
    EXPECT_TRUE(g->isEnding());
    EXPECT_FALSE(g->getOptionMenu()->isEnabled());
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/game_base_4.mp3").size(), 1u);
    EXPECT_EQ(AudioMonitor::music().path, "minigame_assets/sound/end.mp3");
    EXPECT_TRUE(AudioMonitor::music().loop);
    ASSERT_NE(endingLayer(), nullptr);
    EXPECT_EQ(endingLayer()->getLocalZOrder(), 99);
    EXPECT_EQ(picture->getPosition(), Vec2(512, 307));
    EXPECT_EQ(picture->getOpacity(), 0);

    auto* text = endingLayer()->getChildByTag<Label*>(2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "The end");
    EXPECT_EQ(text->getPosition(), Vec2(512, 120));
    EXPECT_EQ(text->getAnchorPoint(), Vec2(0.5f, 0));

    advanceTo(t0 + 0.5);
    // Halfway through the one second fade the opacity is near 255 / 2. The tolerance of 12 is
    // about 0.05 seconds of fading, or roughly three frames.
    EXPECT_NEAR(picture->getOpacity(), 128, 12);
    advanceTo(t0 + 1.02);
    EXPECT_EQ(picture->getOpacity(), 255);
    advanceTo(t0 + 1.45);
    EXPECT_TRUE(calls("play2d", gameDir + "narr_ed.mp3").empty());
    // Together with the empty result at 1.45 this pins the start of the narration to 1.5 seconds,
    // and the count of one shows that it does not start twice.
    advanceTo(t0 + 1.55);
    ASSERT_EQ(calls("play2d", gameDir + "narr_ed.mp3").size(), 1u);

    MenuItem* home = homeButton();
    ASSERT_NE(home, nullptr);
    // Half of the 1024 by 614 screen in each direction, which is why a tap at (512, 307) hits it
    // and one at (100, 100) misses.
    EXPECT_EQ(home->getContentSize(), Size(512, 307));
    // Comes before the button is enabled at about three seconds, so it must have no effect,
    // neither now nor later.
    harness->tap(512, 307);
    advanceTo(t0 + 2.95);
    EXPECT_FALSE(home->isEnabled());
    EXPECT_FALSE(g->isLeaving());
    advanceTo(t0 + 3.05);
    EXPECT_TRUE(home->isEnabled());
    // A tap outside the middle half does nothing.
    harness->tap(100, 100);
    EXPECT_FALSE(g->isLeaving());

    harness->tap(512, 307);
    EXPECT_TRUE(g->isLeaving());
    // Disabled in the same step as leaving begins, so another tap cannot start it again.
    EXPECT_FALSE(home->isEnabled());
    double left = harness->time();
    advanceTo(left + 0.95);
    // Leaving takes about one second: the director is still going at 0.95 and has ended by 1.1.
    EXPECT_FALSE(harness->director()->hasEnded());
    advanceTo(left + 1.1);
    EXPECT_TRUE(harness->director()->hasEnded());
    EXPECT_EQ(host.callsOf("stopMusicJni").size(), 1u);
}

TEST_F(EndingTest, BackInTheEndingWaitsForTheHomeButtonThenLeaves) {
    TestGame* g = start();
    g->initEndingScene(endPicture(), nullptr, "");
    harness->keyBack();
    harness->frames(1);
    // The back key obeys the same three second wait as the home button.
    EXPECT_FALSE(g->isLeaving());
    EXPECT_FALSE(g->isPaused());  // no pause box in the ending
    advanceTo(3.1);
    harness->keyBack();
    EXPECT_TRUE(g->isLeaving());
    harness->keyBack();  // ignored once leaving
    // 1.1 seconds after leaving began, enough for the director to end; the ignored second key
    // press must not have delayed it.
    advanceTo(4.2);
    EXPECT_TRUE(harness->director()->hasEnded());
}

TEST_F(EndingTest, WonItemsPulseOnTheEndingAndATappedOneIsShownForTwoSeconds) {
    GameSetup s;
    s.slots = 3;
    TestGame* g = start(s);
    // Fills two of the three slots, so the ending has to cope with an empty one.
    win({{"home.png", 0}, {"cancel.png", 1}});
    g->initEndingScene(endPicture(), nullptr, "");
    Node* menu = itemMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getChildrenCount(), 2u);
    Node* slots = endingLayer()->getChildByTag(1);
    ASSERT_EQ(slots->getChildrenCount(), 3u);
    EXPECT_EQ(g->getItemSlotLayer()->getChildByTag(10), nullptr);  // moved to the ending
    for (int i = 0; i < 2; ++i) {
        auto* item = menu->getChildByTag<MenuItemSprite*>(i);
        ASSERT_NE(item, nullptr);
        // Centred on x = 512: 512 + 51 * (1 - 3) + 102 * i.
        EXPECT_EQ(item->getPosition(), Vec2(410 + 102.0f * i, 60)) << i;
        EXPECT_FLOAT_EQ(item->getScale(), 0.21f);
        EXPECT_FLOAT_EQ(item->getSelectedImage()->getScale(), 1.1f);
        // The single running action is the pulse, which is checked here before any time passes,
        // while the scale is still at its base of 0.21.
        EXPECT_EQ(item->getNumberOfRunningActions(), 1u);
    }
    advanceTo(harness->time() + 0.3);
    auto* item1 = menu->getChildByTag<MenuItemSprite*>(1);
    EXPECT_GT(item1->getScale(), 0.21f);  // pulsing

    tapNode(item1);
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/ui_base_4.mp3").size(), 1u);
    // One tap stops the pulse of both items, not just the tapped one, and puts each back to its
    // base scale, whatever point of the pulse it had reached.
    for (auto* c : menu->getChildren()) {
        EXPECT_EQ(c->getNumberOfRunningActions(), 0u);
        EXPECT_FLOAT_EQ(c->getScale(), 0.21f);
    }
    Node* popupLayer = g->getPopupLayer();
    EXPECT_TRUE(popupLayer->isVisible());
    // The popup must show the frame of the tapped item, the one at index 1, and not the first one
    // won.
    EXPECT_EQ(g->getPopupItem()->getSpriteFrameName(), "cancel.png");
    double t = harness->time();
    advanceTo(t + 1.95);
    EXPECT_TRUE(popupLayer->isVisible());
    advanceTo(t + 2.1);
    EXPECT_FALSE(popupLayer->isVisible());
    // The music is back at 0.8 once the popup has closed, unlike after winning an item, where it
    // stays at 0.5.
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.8f);
    advanceTo(t + 5);
    for (auto* c : menu->getChildren())
        EXPECT_EQ(c->getNumberOfRunningActions(), 0u);  // the pulses stay stopped
}

TEST_F(EndingTest, AGameWithoutSlotsCentresItsEndingTextLow) {
    GameSetup s;
    s.slots = 0;
    TestGame* g = start(s);
    EXPECT_EQ(g->getItemSlotLayer()->getChildrenCount(), 0u);
    g->initEndingScene(endPicture(), nullptr, "");
    auto* text = endingLayer()->getChildByTag<Label*>(2);
    ASSERT_NE(text, nullptr);
    // With slots the text stands on y = 120 by its lower edge; without them it is centred on y =
    // 80, since no row of items needs the space below.
    EXPECT_EQ(text->getPosition(), Vec2(512, 80));
    EXPECT_EQ(text->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // The item menu and the slot layer are built even without slots, so lookups find empty nodes
    // and not null.
    EXPECT_EQ(itemMenu()->getChildrenCount(), 0u);
    EXPECT_EQ(endingLayer()->getChildByTag(1)->getChildrenCount(), 0u);
}

TEST_F(EndingTest, ASecondEndingCallBuildsNothingAndANullPictureLeavesAtOnce) {
    TestGame* g = start();
    g->addEdText("Bravo! ");
    // Added text goes in front of the text from strings.json, which the fixture sets to "The end".
    EXPECT_EQ(g->getEdText(), "Bravo! The end");
    g->initEndingScene(endPicture(), nullptr, "");
    g->initEndingScene(endPicture(), nullptr, "");
    int endings = 0;
    for (auto* c : g->getChildren())
        if (c->getTag() == GameScene::kEndingLayerTag) ++endings;
    EXPECT_EQ(endings, 1);
    // The ending sound played once, so the second call stopped before it had any effect.
    EXPECT_EQ(calls("playEffect", "minigame_assets/sound/game_base_4.mp3").size(), 1u);
    EXPECT_TRUE(harness->logged("already built"));

    // Destroys the old harness before the next one is made. Assigning directly would construct the
    // new one while the old one still existed.
    harness.reset();
    harness = std::make_unique<test::Harness>();
    g = start();
    g->initEndingScene(nullptr, nullptr, "");
    EXPECT_TRUE(g->isLeaving());
    // A single frame is enough here: without a picture there is no one second wait before the
    // director ends.
    harness->frames(1);
    EXPECT_TRUE(harness->director()->hasEnded());
}

TEST_F(EndingTest, ReplayRebuildsTheOpeningInsteadOfLeaving) {
    TestGame* g = start();
    // Sets the frame's own flag through the returned reference. It has to be set before the button
    // is tapped, since the tap then takes the replay path.
    g->replay() = true;
    auto* again = Node::create();
    g->initEndingScene(endPicture(), again, "");
    advanceTo(3.1);
    harness->tap(512, 307);
    EXPECT_FALSE(g->isLeaving());
    EXPECT_EQ(endingLayer(), nullptr);
    ASSERT_NE(g->getOpeningLayer(), nullptr);
    // The node given as second argument to initEndingScene becomes part of the rebuilt opening.
    EXPECT_EQ(again->getParent(), g->getOpeningLayer());
    EXPECT_FALSE(g->isEnding());
    // The replay starts with an empty count of won items and with the ending state cleared.
    EXPECT_EQ(g->getWonItemCount(), 0);
}

}  // namespace
