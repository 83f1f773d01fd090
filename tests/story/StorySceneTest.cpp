// The page player: page flow and sounds, the panel, and the touch interactions.
#include <cmath>
#include <cstdlib>

#include "StoryFixture.h"
#include "audio/AudioEngine.h"
#include "nodes/Sprite.h"
#include "nodes/TableView.h"
#include "story/StoryMainScene.h"

using namespace pn;
using namespace story_test;

namespace {

// Plays story pages under the harness and checks what the page player did, as seen in the recorded
// audio calls, the log, the running scene and the page's getters. A typical test writes page
// files, calls show() to build and start a page, then taps, drags or lets time pass. Touches
// closer together than a tenth of a second are dropped, hence the short waits between them, and a
// page turn takes about a second, during which shownPage() is null. Retiring a character shortens
// the page's list, so later positions in the page data refer to the shortened list.
const std::string kHead =
    R"("total": 3, "music": 1, "back": "back_2.jpg", "backVar": 0, "weather": 0)";

// --- page flow and sounds ------------------------------------------------------------------------

TEST_F(StoryTest, NarrationStartsAfterItsDelayAndThePageTurnsThreeSecondsAfterItsEnd) {
    struct Case {
        int page;
        bool narration;
        double delay;
    };
    // Page 1 waits 2 s before its narration and page 2 waits 1 s, whether narration is on or off.
    for (const Case c :
         {Case{1, true, 2}, Case{2, true, 1}, Case{1, false, 2}, Case{2, false, 1}}) {
        SCOPED_TRACE(std::to_string(c.page) + (c.narration ? " on" : " off"));
        writePlainPages(3);
        Util::getInstance()->narrationOn = c.narration;
        const std::string narr = kStory + "narr_" + std::to_string(c.page) + ".mp3";
        AudioMonitor::setDuration(narr, 2.0);
        show(c.page);
        // show() has already run one frame after starting the page, so that frame is taken off
        // again to get the moment of the start.
        const double t0 = harness->time() - 1.0 / 60;
        until([&] { return !AudioMonitor::calls("play2d").empty(); });
        auto plays = AudioMonitor::calls("play2d");
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(plays[0].path, narr);
        EXPECT_NEAR(plays[0].time - t0, c.delay, 0.05);
        // Switched off, the narration still plays, at volume 0. The page turn is timed from the
        // narration's end, so the silent play keeps both settings at the same pace.
        EXPECT_FLOAT_EQ(plays[0].volume, c.narration ? 1.0f : 0.0f);
        const double turned = until([&] { return harness->director()->isInTransition(); });
        // The turn comes 3 s after the end of a 2 s narration: on page 1 that is 2 + 2 + 3 = 7 s
        // after the start.
        EXPECT_NEAR(turned - (plays[0].time + 2.0), 3.0, 0.05);
        harness->advance(1.1);
        ASSERT_NE(shownPage(), nullptr);
        EXPECT_EQ(shownPage()->getPageNo(), c.page + 1);
        // Clears the recorded calls, since otherwise the next round's wait for a "play2d" call
        // would end at once on the old one.
        AudioMonitor::reset();
    }
}

TEST_F(StoryTest, NarrationThatCannotPlayStillTurnsThePage) {
    writePlainPages(2);
    AudioMonitor::setUnplayable(kStory + "narr_1.mp3");
    show(1);
    const double t0 = harness->time();
    const double turned = until([&] { return harness->director()->isInTransition(); });
    // A narration that fails counts as having no length: the 2 s delay and the 3 s pause remain,
    // so the page turns after 5 s and the story does not get stuck.
    EXPECT_NEAR(turned - t0, 2 + 3, 0.05);
    EXPECT_TRUE(harness->logged("cannot play"));
}

TEST_F(StoryTest, NarrationWhoseLengthStaysUnknownTurnsWhenItFinishes) {
    writePlainPages(2);
    AudioMonitor::setDuration(kStory + "narr_1.mp3", 1.5);
    AudioMonitor::setDurationUnknown("", AudioMonitor::FOREVER);
    show(1);
    const double t0 = harness->time();
    const double turned = until([&] { return harness->director()->isInTransition(); });
    // The page cannot learn the length beforehand and has to notice the end itself: 2 s delay, 1.5
    // s of sound and 3 s pause make 6.5 s.
    EXPECT_NEAR(turned - t0, 2 + 1.5 + 3, 0.05);
}

TEST_F(StoryTest, MusicKeepsPlayingAcrossPagesOfTheSameNumber) {
    writePage(1, R"({"total": 3, "music": 1, "back": "back_2.jpg", "backVar": 0, "weather": 0})");
    writePage(2, R"({"total": 3, "music": 1, "back": "back_2.jpg", "backVar": 0, "weather": 0})");
    writePage(3, R"({"total": 3, "music": 2, "back": "back_2.jpg", "backVar": 0, "weather": 0})");
    StoryScene* page = show(1);
    // The page pointer is taken anew after each turn, because the old page leaves together with
    // its scene.
    for (int next = 2; next <= 3; ++next) {
        page->nextScene(next);
        harness->advance(1.2);
        page = shownPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->getPageNo(), next);
    }
    auto music = AudioMonitor::calls("playBackgroundMusic");
    // Three pages but two starts: page 2 has the number already playing, so just page 1 and page 3
    // start music.
    ASSERT_EQ(music.size(), 2u);
    EXPECT_EQ(music[0].path, kStory + "music_1.mp3");
    EXPECT_TRUE(music[0].loop);
    EXPECT_EQ(music[1].path, kStory + "music_2.mp3");
    EXPECT_EQ(Util::getInstance()->currentMusicNo, 2);
}

// A page whose file is missing or broken has no music number of its own: the story's music
// goes on as it was, and a page with the same number afterwards does not restart it.
TEST_F(StoryTest, APageThatCannotBeReadKeepsTheMusic) {
    // The empty text stands for a missing file, the other for JSON that breaks off in the middle.
    for (const char* second : {"", "{\"total\": 3, \"music\": "}) {
        SCOPED_TRACE(second);
        AudioMonitor::reset();
        // Util keeps the number from the round before. Without this reset, page 1 would find its
        // music 1 already current and start nothing, and the count of one start below would fail.
        Util::getInstance()->currentMusicNo = -1;
        // Also restores the page 2 file that the previous round removed or damaged.
        writePlainPages(3);
        if (*second)
            writePage(2, second);
        else
            fs::remove(sandbox / "minigame_assets/TestStory/story2_data.json");
        StoryScene* page = show(1);
        page->nextScene(2);
        harness->advance(1.2);
        page = shownPage();
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->getPageNo(), 2);
        // Going back to page 1 is the real check: had the unreadable page overwritten the current
        // number, music 1 would start a second time here.
        page->nextScene(1);
        harness->advance(1.2);
        ASSERT_NE(shownPage(), nullptr);
        auto music = AudioMonitor::calls("playBackgroundMusic");
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0].path, kStory + "music_1.mp3");
        EXPECT_TRUE(AudioMonitor::calls("stopBackgroundMusic").empty());
        EXPECT_EQ(Util::getInstance()->currentMusicNo, 1);
    }
}

TEST_F(StoryTest, TutorialOnlyTheFirstTime) {
    writePlainPages(3);
    // SetUp marks the tutorial as seen so that it stays out of the other tests; this puts the
    // first-time state back.
    UserDefault::getInstance()->setBoolForKey("isStoryTutorial", false);
    StoryScene* page = show(1);
    ASSERT_NE(page->getChildByName("tutorial"), nullptr);
    // The flag is stored as soon as the tutorial appears, not when it ends, so leaving early does
    // not bring it back.
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isStoryTutorial", false));
    // The tutorial lasts 7 s: it is still there after 6.9 s and gone after 7.1 s.
    harness->advance(6.9);
    EXPECT_NE(page->getChildByName("tutorial"), nullptr);
    harness->advance(0.2);
    EXPECT_EQ(page->getChildByName("tutorial"), nullptr);
    page->nextScene(2);
    harness->advance(1.2);
    ASSERT_NE(shownPage(), nullptr);
    EXPECT_EQ(shownPage()->getChildByName("tutorial"), nullptr);
}

TEST_F(StoryTest, ThumbnailStripShowsTheCurrentPage) {
    struct Case {
        int page, count;
        float offset;
    };
    // The values agree with thumbnails 128 wide seen through a window of 826, scrolled so that
    // three pages stay to the left of the current one. Page 6 of 10 gives -(6 - 4) * 128 = -256.
    // Page 9 would give -640 but stops at the strip's end, 826 - 1280 = -454. Six pages take 768,
    // fit the window and never scroll.
    const Case cases[] = {{9, 10, -454}, {10, 10, -454}, {6, 10, -256}, {5, 10, -128},
                          {1, 10, 0},    {4, 10, 0},     {7, 7, -70},   {3, 5, 0},
                          {5, 5, 0},     {6, 6, 0},      {1, 1, 0}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(StoryScene::thumbOffsetFor(c.page, c.count), c.offset)
            << "page " << c.page << " of " << c.count;
    writePlainPages(10);
    StoryScene* page = show(9);
    EXPECT_FLOAT_EQ(page->getThumbTable()->getContentOffset().x, -454);
    // The current page's thumbnail is greyed.
    auto* cell = page->getThumbTable()->cellAtIndex(8);
    // Cells count from 0, so page 9 is cell 8. The cell must exist, but its thumbnail is checked
    // only if there is one, as the demo sheet has fewer thumbnails than this story has pages.
    ASSERT_NE(cell, nullptr);
    if (Node* thumb = cell->getChildByTag(10)) {
        EXPECT_EQ(thumb->getOpacity(), 150);
        EXPECT_EQ(thumb->getColor(), Color3B(150, 150, 150));
    }
}

TEST_F(StoryTest, PickingAnEarlierThumbnailTurnsThePagesBackwards) {
    writePlainPages(3);
    StoryScene* page = show(3);
    // Thumbnails can be tapped only once the panel is open, so its opening is waited out first.
    page->menuOptionCallback(nullptr);
    harness->advance(0.3);
    ASSERT_TRUE(page->isPanelOpen());
    // The current page's thumbnail does nothing.
    harness->tap(100 + 2 * 128 + 64, 614 - 60);
    harness->frames(2);
    EXPECT_FALSE(page->isLeavingPage());
    // The strip begins at x 100 and each thumbnail is 128 wide, so 100 + 64 is the middle of the
    // first one; the tap before it, at 420, was the middle of the third.
    harness->tap(100 + 64, 614 - 60);
    harness->frames(2);
    auto* turn = dynamic_cast<TransitionPageTurn*>(harness->scene());
    ASSERT_NE(turn, nullptr);
    EXPECT_TRUE(turn->isBackwards());
    harness->advance(1.1);
    ASSERT_NE(shownPage(), nullptr);
    EXPECT_EQ(shownPage()->getPageNo(), 1);
    // A page reached by jumping back must have its own next page prepared too, or the story could
    // not go on from there.
    EXPECT_NE(shownPage()->getNextPage(), nullptr);
}

TEST_F(StoryTest, TheLastPageLeadsBackToTheTitle) {
    writePlainPages(1);
    StoryScene* page = show(1);
    EXPECT_EQ(page->getNextPage(), nullptr);
    // Page 2 lies past the total of 1, and a number beyond the last page leads to the title.
    page->nextScene(2);
    auto* fade = dynamic_cast<TransitionFade*>(harness->scene());
    // The scene change is only queued by nextScene; the fade becomes the running scene with the
    // next frame.
    harness->frames(1);
    fade = dynamic_cast<TransitionFade*>(harness->scene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 2);
    harness->advance(2.1);
    ASSERT_FALSE(harness->scene()->getChildren().empty());
    EXPECT_NE(dynamic_cast<StoryMainScene*>(harness->scene()->getChildren().at(0)), nullptr);
}

TEST_F(StoryTest, LeavingWhileAPageChangeIsQueuedIsIgnored) {
    writePlainPages(3);
    StoryScene* page = show(1);
    page->retain();  // looked at after its scene has gone
    // Swipe to page 2, then home and back while the change is still queued.
    harness->down(900, 400);
    harness->frames(1);
    // The move alone, 200 to the left within a frame, sets off the page turn while the finger is
    // still down. No frame runs until the leave attempts below are made, so the change is still
    // queued for all of them.
    harness->move(700, 400);
    ASSERT_TRUE(page->isLeavingPage());
    page->menuHomeCallback(nullptr);
    page->exitStory();
    harness->keyBack();
    harness->up(700, 400);
    EXPECT_FALSE(page->isExitingStory());
    harness->advance(1.2);
    // The prepared page has been handed over to the new scene, so the old page must no longer hold
    // it.
    EXPECT_EQ(page->getNextPage(), nullptr);
    ASSERT_NE(shownPage(), nullptr);
    EXPECT_EQ(shownPage()->getPageNo(), 2);
    // The page has been torn down even though the test's own reference keeps the object readable;
    // release() then gives that reference back.
    EXPECT_TRUE(page->isDestroyed());
    page->release();
}

// The back key while a finger pulls the thumbnail strip past its end: the strip must not
// scroll back (building cells from the frames leaving has cleared), and nothing on the page
// answers a touch or key any more.
TEST_F(StoryTest, ALeavingPageAnswersNothing) {
    writePlainPages(8);  // the demo sheet holds eight thumbnails
    StoryScene* page = show(1);
    page->retain();  // looked at after its scene has gone
    page->menuOptionCallback(nullptr);
    harness->advance(0.3);
    ASSERT_TRUE(page->isPanelOpen());
    harness->down(900, 560);
    // Eighteen moves of 50, one per frame, so that the strip follows the finger step by step.
    for (float x = 850; x >= 0; x -= 50) {
        harness->frames(1);
        harness->move(x, 560);
    }
    // Eight thumbnails of 128 make 1024, which is far less than 600 beyond the window, so the
    // strip is now well past its end and a normal release would make it spring back.
    ASSERT_LT(page->getThumbTable()->getContentOffset().x, -600);
    // Checked before the key, so that a missing frame logged later can come only from the leaving
    // page.
    ASSERT_FALSE(harness->logged("missing frame"));
    harness->keyBack();
    ASSERT_TRUE(page->isLeavingPage());
    const float offset = page->getThumbTable()->getContentOffset().x;
    // Lifting the finger would normally start the spring back; the offset must stay as it was when
    // the page began to leave.
    harness->up(0, 560);
    harness->tap(1024 - 45, 614 - 50);  // the panel's cancel button
    harness->tap(100 + 64, 560);        // the first thumbnail
    harness->frames(1);
    EXPECT_TRUE(page->isPanelOpen());
    EXPECT_FLOAT_EQ(page->getThumbTable()->getContentOffset().x, offset);
    harness->advance(2.5);
    EXPECT_FALSE(harness->logged("missing frame"));
    EXPECT_FLOAT_EQ(page->getThumbTable()->getContentOffset().x, offset);
    page->release();
}

TEST_F(StoryTest, MissingPicturesLeaveACompletePage) {
    writePage(1, R"({"total": 1, "music": 1, "back": "nothere.jpg", "backVar": 1, "backSpeed": 10,
        "weather": 0, "sprite": {"0": {"name": "nothere.png", "x": 10, "y": 10, "z": 1, "action": 2},
        "1": {"name": "lamp.png", "x": 900, "y": 150, "z": 2,
              "drag": {"target": -1, "charData": [1], "special": 1}}}})");
    StoryScene* page = show(1);
    EXPECT_TRUE(harness->logged("can not open file minigame_assets/TestStory/nothere.jpg"));
    EXPECT_TRUE(harness->logged("can not open file minigame_assets/TestStory/nothere.png"));
    // The prop without a picture keeps its place in the list, so the lamp remains prop 1 and
    // positions in the page data still fit.
    ASSERT_EQ(page->getProps().size(), 2u);
    ASSERT_NE(page->getDarkOverlay(), nullptr);
    ASSERT_NE(page->getThumbTable(), nullptr);
    harness->advance(0.5);
    harness->tap(900, 614 - 151);
    harness->frames(2);
    // The lamp's charData names character 1 on a page without characters. That is logged as
    // position 0, since the log counts from 0, and the dark toggle works all the same.
    EXPECT_TRUE(page->isDarkOn());
    EXPECT_TRUE(harness->logged("names character position 0"));
}

// --- touches -------------------------------------------------------------------------------------

TEST_F(StoryTest, TouchesWithinATenthOfASecondAreIgnored) {
    writePlainPages(1);
    show(1);
    harness->tap(500, 400);
    EXPECT_EQ(defaultSounds(), 1u);
    // The second tap comes at once and is dropped without a sound; after 0.1 s a tap counts again.
    harness->tap(500, 400);
    EXPECT_EQ(defaultSounds(), 1u);
    harness->advance(0.1);
    harness->tap(500, 400);
    EXPECT_EQ(defaultSounds(), 2u);
}

TEST_F(StoryTest, SwipesTurnPagesOnlyWhenLongAndFast) {
    const std::string grape =
        R"("sprite": {"0": {"name": "grape.png", "x": 200, "y": 300, "z": 1,
            "drag": {"target": 0, "charData": [], "special": 2}}})";
    // kHead has no braces of its own, so each test can add further fields before closing the
    // object.
    for (int n = 1; n <= 3; ++n)
        writePage(n, "{" + kHead + ", " + grape + "}");
    struct Case {
        const char* what;
        int page;
        float fromX, toX, y, seconds;
        int expect;  // page shown afterwards
    };
    // The fast swipes cover 400 in 0.2 s. The short one is quick but covers only 60, and the slow
    // one covers 600 but takes 1.5 s, so each fails on one condition alone. The last would be long
    // and fast enough to turn back to page 1 if its finger were not holding the grape.
    const Case cases[] = {
        {"fast left", 2, 900, 500, 450, 0.2f, 3},
        {"fast right", 2, 300, 700, 450, 0.2f, 1},
        {"right on the first page", 1, 300, 700, 450, 0.2f, 1},
        {"short", 2, 900, 840, 450, 0.05f, 2},
        {"slow", 2, 900, 300, 450, 1.5f, 2},
        {"with an item grabbed", 2, 200, 800, 614 - 301, 0.2f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StoryScene* page = show(c.page);
        harness->advance(0.2);
        const Vec2 grapeAt = page->getProps().at(0)->getPosition();
        harness->drag(Vec2(c.fromX, c.y), Vec2(c.toX, c.y), c.seconds);
        harness->advance(1.2);
        ASSERT_NE(shownPage(), nullptr);
        EXPECT_EQ(shownPage()->getPageNo(), c.expect);
        // Only the grabbed-item case starts at x 200. No page turn happened there, so the page and
        // its prop are still alive to be read.
        if (c.fromX == 200) {
            // Dropped outside its target: back where it was.
            EXPECT_EQ(page->getProps().at(0)->getPosition(), grapeAt);
            EXPECT_EQ(defaultSounds(), 1u);
        }
        // defaultSounds() counts over the whole record, so the sounds of one case must not reach
        // the next.
        AudioMonitor::reset();
    }
}

TEST_F(StoryTest, DropsInsideAndOutsideTheirTarget) {
    // The two kinds of number count differently: target 0 is the fox, the first character counted
    // from 0, while charData 2 is the bird, the second counted from 1.
    writePage(1, "{" + kHead + R"(, "char": {"0": )" + character("fox", 300, 560, "") +
                     R"(, "1": )" + character("bird", 750, 560, "", "spin", 0, "fly") + R"(},
        "sprite": {"0": {"name": "grape.png", "x": 520, "y": 200, "z": 2,
            "drag": {"effect": "", "target": 0, "charData": [2], "removeData": [-1],
                     "special": 0, "action": "happy", "actionVar": 0}}}})");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* fox = page->getCharacters().at(0);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    Sprite* grape = page->getProps().at(0);
    const Vec2 start = grape->getPosition();
    // One grip point serves both drags, because the failed drop puts the grape back exactly where
    // it was.
    const Vec2 grip = centreOf(grape);

    // Outside: back to its place with the default sound, still draggable.
    harness->drag(grip, Vec2(900, 450), 0.5);
    EXPECT_EQ(grape->getPosition(), start);
    EXPECT_FLOAT_EQ(grape->getScale(), 1);
    EXPECT_EQ(defaultSounds(), 1u);
    EXPECT_EQ(effects(StoryScene::kJumpSound).size(), 1u);  // the grab
    EXPECT_EQ(page->getDraggables().size(), 1u);
    EXPECT_EQ(current(bird), "fly");

    // Onto the fox: the bird reacts with its own sound, the grape is hidden and done.
    harness->advance(0.2);
    harness->drag(grip, centreOf(fox), 0.5);
    EXPECT_EQ(current(bird), "happy");
    EXPECT_EQ(bird->getTag(), 1);
    EXPECT_EQ(effects(kStory + "bird.mp3").size(), 1u);
    // Still the one sound from the failed drop: a drop on the target plays the reacting
    // character's sound and not the default one.
    EXPECT_EQ(defaultSounds(), 1u);
    EXPECT_FALSE(grape->isVisible());
    EXPECT_TRUE(page->getDraggables().empty());
    // Busy until the animation ends, then idle in its setup pose.
    harness->advance(1.5);
    // Tag 1 means busy and tag 0 means free to be touched; the end of the reaction sets it back
    // without any further touch.
    EXPECT_EQ(bird->getTag(), 0);
}

TEST_F(StoryTest, DropAreasOnCharactersAndTapTriggersOnProps) {
    // The target area is given as left, top, width and height, measured from the top. The fox's
    // area 600, 300, 300, 250 thus covers x 600 to 900 and, in engine coordinates, y 64 to 314,
    // which holds the later drop at (750, 200). The lamp has an area but no target, and its tiny
    // area is never reached.
    writePage(1, "{" + kHead + R"(, "char": {"0": )" +
                     character("fox", 300, 560,
                               R"("drag": {"effect": "fox", "targetRect": [600, 300, 300, 250],
                                  "charData": [2], "removeData": [], "special": 0,
                                  "action": "happy", "actionVar": 0, "dragAction": "walk"})") +
                     R"(, "1": )" + character("bird", 750, 560, "", "spin", 0, "fly") + R"(},
        "sprite": {"0": {"name": "lamp.png", "x": 100, "y": 150, "z": 2,
            "drag": {"targetRect": [0, 0, 10, 10], "charData": [1], "special": 0,
                     "action": "sad", "actionVar": 0}}}})");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* fox = page->getCharacters().at(0);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    const Vec2 foxAt = fox->getPosition();

    // Held: the drag animation loops; dropped outside the area it returns and idles.
    harness->down(centreOf(fox).x, centreOf(fox).y);
    harness->frames(2);
    EXPECT_EQ(current(fox), "walk");
    // Lifted 20 to the right of where it was taken, far from the area, so the fox goes home and
    // its held animation "walk" must give way to "stand".
    harness->up(centreOf(fox).x + 20, centreOf(fox).y);
    EXPECT_EQ(fox->getPosition(), foxAt);
    EXPECT_EQ(current(fox), "stand");

    harness->advance(0.2);
    harness->drag(centreOf(fox), Vec2(750, 200), 0.5);
    EXPECT_EQ(current(bird), "happy");
    EXPECT_TRUE(page->getDraggables().size() == 1u);

    // The lamp reacts where it is, wherever the finger is lifted.
    Sprite* lamp = page->getProps().at(0);
    const Vec2 lampAt = lamp->getPosition();
    // Leaves time for the bird's reaction to end before the next item is used.
    harness->advance(1.5);
    // The finger is lifted far from both the lamp and its area, and yet the fox reacts: for such a
    // prop the press alone counts, and the prop does not follow the finger.
    harness->drag(centreOf(lamp), Vec2(500, 500), 0.3);
    EXPECT_EQ(lamp->getPosition(), lampAt);
    EXPECT_EQ(current(fox), "sad");
}

TEST_F(StoryTest, DarkToggleSwitchesToTheVariantsAndBack) {
    writePage(1, "{" + kHead + R"(, "char": {"0": )" + character("fox", 300, 560, "") +
                     R"(, "1": )" + character("bird", 750, 560, R"("effect": "")", "", 0, "fly") +
                     R"(}, "sprite": {"0": {"name": "lamp.png", "x": 900, "y": 150, "z": 2,
            "drag": {"effect": "", "target": -1, "charData": [1, 2], "special": 1}}}})");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* fox = page->getCharacters().at(0);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    const Vec2 lamp = centreOf(page->getProps().at(0));
    // The second round shows that switching back removes the suffix completely; a leftover would
    // turn "stand_2" into "stand_2_2".
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        harness->tap(lamp.x, lamp.y);
        EXPECT_TRUE(page->isDarkOn());
        EXPECT_EQ(page->getDarkOverlay()->getOpacity(), 255);
        EXPECT_EQ(current(fox), "stand_2");
        EXPECT_EQ(page->characterString(fox, "second"), "jump_2");
        // The fox has no "effect" field, so its sound goes by its name, "fox", and takes the
        // suffix like the animations do. The bird has an empty one, which must stay empty.
        EXPECT_EQ(page->characterString(fox, "effect"), "fox_2");
        EXPECT_EQ(current(bird), "fly_2");
        // Empty strings never get the suffix.
        EXPECT_EQ(page->characterString(bird, "second"), "");
        EXPECT_EQ(page->characterString(bird, "effect"), "");
        harness->advance(0.2);
        harness->tap(lamp.x, lamp.y);
        EXPECT_FALSE(page->isDarkOn());
        EXPECT_EQ(page->getDarkOverlay()->getOpacity(), 0);
        EXPECT_EQ(current(fox), "stand");
        EXPECT_EQ(page->characterString(fox, "second"), "jump");
        EXPECT_EQ(page->characterString(fox, "effect"), "fox");
        EXPECT_EQ(current(bird), "fly");
        harness->advance(0.2);
    }
    // The toggle has no character sound of its own.
    EXPECT_EQ(defaultSounds(), 4u);
}

TEST_F(StoryTest, BusyCharactersIgnoreTapsAndRetiredOnesAreGone) {
    // The bird stands behind the fox (listed first); the fox retires when tapped.
    writePage(1, "{" + kHead + R"(, "char": {"0": )" +
                     character("bird", 300, 560, "", "spin", 0, "fly") + R"(, "1": )" +
                     character("fox", 300, 560, "", "jump", 1) + R"(},
        "sprite": {"0": {"name": "grape.png", "x": 800, "y": 200, "z": 2,
            "drag": {"target": 1, "charData": [2], "removeData": [2], "special": 0,
                     "action": "happy", "actionVar": 0}}}})");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* bird = page->getCharacters().at(0);
    SkeletonAnimation* fox = page->getCharacters().at(1);
    // A point that lies on both characters, so the drawing order decides which of them gets the
    // tap.
    const Vec2 spot(300, 614 - 561 + 60);

    harness->tap(spot.x, spot.y);
    EXPECT_EQ(current(fox), "jump");
    // The fox's secondVar of 1 takes it out of the list at the tap itself, while its jump is still
    // playing.
    EXPECT_EQ(page->getCharacters().size(), 1u);
    EXPECT_EQ(effects(kStory + "fox.mp3").size(), 1u);

    // Now the tap reaches the bird, which is busy until its animation ends.
    harness->advance(0.2);
    harness->tap(spot.x, spot.y);
    EXPECT_EQ(current(bird), "spin");
    EXPECT_EQ(bird->getTag(), 1);
    harness->advance(0.2);
    harness->tap(spot.x, spot.y);
    EXPECT_EQ(effects(kStory + "bird.mp3").size(), 1u);
    // A tap on the busy bird is treated like a tap on nothing: the default sound, no second bird
    // sound, and its animation is not restarted.
    EXPECT_EQ(defaultSounds(), 1u);
    harness->advance(1.2);
    EXPECT_EQ(bird->getTag(), 0);
    harness->tap(spot.x, spot.y);
    EXPECT_EQ(effects(kStory + "bird.mp3").size(), 2u);

    // The grape's positions ran past the shrunken list: logged, nothing breaks.
    harness->advance(1.2);
    harness->drag(centreOf(page->getProps().at(0)), centreOf(bird), 0.4);
    // The grape's target 1 was the fox when the page was written. After it retired, just position
    // 0, the bird, is left.
    EXPECT_TRUE(harness->logged("names character position 1, but only 1 remain"));
}

TEST_F(StoryTest, TapRegionsAndTheirRetiringCodes) {
    // Region edges are measured from the top: a tap at y 200 is 414 down, between 250 and 600.
    // Regions 0 and 1 overlap at x 600, and the first listed answers. The index counts characters
    // from 0, so 1 is the bird at first.
    writePage(1, "{" + kHead + R"(, "char": {"0": )" + character("fox", 250, 560, "") +
                     R"(, "1": )" + character("bird", 600, 560, "", "spin", 0, "fly") +
                     R"(, "2": )" + character("owl", 880, 560, "", "happy") + R"(},
        "touch": {"0": {"index": 1, "action": "happy", "actionVar": 1,
                        "left": 460, "top": 250, "right": 740, "bottom": 600},
                  "1": {"index": 1, "action": "happy", "actionVar": 0,
                        "left": 460, "top": 250, "right": 1000, "bottom": 600},
                  "2": {"index": 5, "action": "happy", "actionVar": 0,
                        "left": 0, "top": 0, "right": 100, "bottom": 100}}})");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    SkeletonAnimation* owl = page->getCharacters().at(2);
    harness->tap(600, 200);
    // "happy" comes from the region; a tap on the bird itself would have played "spin".
    EXPECT_EQ(current(bird), "happy");
    EXPECT_EQ(page->getCharacters().size(), 2u);
    // Code 1 takes away the region along with its character, which leaves the wider region 1 to
    // answer the next tap at the same point.
    EXPECT_EQ(page->getTouchRegionCount(), 2u);
    // Position 1 is now the owl.
    harness->advance(0.2);
    harness->tap(600, 200);
    EXPECT_EQ(current(owl), "happy");
    EXPECT_EQ(owl->getTag(), 1);
    // A region whose character does not exist, and a tap outside every region.
    harness->advance(0.2);
    harness->tap(50, 560);
    EXPECT_TRUE(harness->logged("only 2 remain"));
    harness->advance(0.2);
    harness->tap(300, 450);
    // One for the region whose index 5 matches no character, one for the tap outside every region;
    // neither is silent.
    EXPECT_EQ(defaultSounds(), 2u);
}

TEST_F(StoryTest, ZoomOfThreeLocksTouchesUntilItEnds) {
    writePage(1, R"({"total": 1, "music": 1, "back": "back_1.jpg", "backVar": 0, "weather": 0,
        "char": {"0": )" +
                     character("fox", 500, 560, R"("zoom": 3, "zoomVar": 1)") + "}}");
    StoryScene* page = show(1);
    harness->advance(0.2);
    const float fit = 1024.0f / page->getBackPicture()->getContentSize().width;
    // The zoom shrinks the layer until the whole picture width fits 1024. A picture no wider than
    // that would have nothing to shrink, and the scale checks would prove nothing.
    ASSERT_LT(fit, 1);
    const Vec2 fox = centreOf(page->getCharacters().at(0));
    harness->tap(fox.x, fox.y);
    EXPECT_FALSE(page->isBackgroundTouchEnabled());
    harness->advance(1.0);
    EXPECT_NEAR(page->getBackLayer()->getScale(), fit, 0.01);
    harness->advance(0.5);
    // Comes about 1.5 s into the zoom and must neither sound nor disturb it; the sound count of 0
    // below covers it.
    harness->tap(100, 500);
    harness->advance(0.5);
    EXPECT_NEAR(page->getBackLayer()->getScale(), fit, 0.01);
    harness->advance(0.9);
    EXPECT_FALSE(page->isBackgroundTouchEnabled());
    EXPECT_EQ(defaultSounds(), 0u);
    // Brings the time past 3 s. Touches stay locked at 2.9 s, and at 3.1 s they are open again
    // with the layer back at scale 1.
    harness->advance(0.2);
    EXPECT_TRUE(page->isBackgroundTouchEnabled());
    EXPECT_FLOAT_EQ(page->getBackLayer()->getScale(), 1);
    harness->tap(100, 500);
    EXPECT_EQ(defaultSounds(), 1u);
}

TEST_F(StoryTest, WanderingStaysWithinOneStepOfItsBox) {
    writePage(1,
              "{" + kHead + R"(, "char": {"0": )" +
                  character("bird", 750, 300, R"("move": [600, 100, 900, 300])", "spin", 0, "fly") +
                  R"(, "1": )" +
                  character("owl", 100, 300, R"("move": [600, 100, 900, 300])", "happy") + "}}");
    // A long narration keeps the page up for the whole minute.
    AudioMonitor::setDuration(kStory + "narr_1.mp3", 1000);
    StoryScene* page = show(1);
    SkeletonAnimation* inside = page->getCharacters().at(0);
    SkeletonAnimation* outside = page->getCharacters().at(1);
    float minX = 1e9f, maxX = -1e9f;
    // One minute at 60 frames a second, checked on each frame so that a short excursion is not
    // missed.
    for (int i = 0; i < 60 * 60; ++i) {
        harness->frames(1);
        minX = std::min(minX, inside->getPositionX());
        maxX = std::max(maxX, inside->getPositionX());
        // A step begun inside the box may end outside it, by at most the longest step of 40. The y
        // limits turn the box's top 100 and bottom 300 into 514 and 314.
        ASSERT_GE(inside->getPositionX(), 600 - 40);
        ASSERT_LE(inside->getPositionX(), 900 + 40);
        ASSERT_GE(inside->getPositionY(), 614 - 300 - 40);
        ASSERT_LE(inside->getPositionY(), 614 - 100 + 40);
    }
    EXPECT_LT(minX, 700);  // it does move about
    EXPECT_GT(maxX, 800);
    // One that starts outside walks into its box.
    EXPECT_GE(outside->getPositionX(), 600 - 40);
}

TEST_F(StoryTest, AWanderStepTakesItsLengthAndHeightFromOneDraw) {
    writePage(1, "{" + kHead + R"(, "char": {"0": )" +
                     character("bird", 500, 300, R"("move": [0, 0, 1024, 614])", "spin", 0, "fly") +
                     "}}");
    AudioMonitor::setDuration(kStory + "narr_1.mp3", 1000);
    StoryScene* page = show(1);
    SkeletonAnimation* bird = page->getCharacters().at(0);
    for (long seed : {1L, 7L, 12345L, 99991L}) {
        SCOPED_TRACE(seed);
        // The page has already started the bird's own wandering; a step still running would add to
        // the one being measured.
        bird->stopAllActions();
        bird->setPosition(500, 300);
        // The test draws the same two numbers the page will draw, then seeds again so that the
        // page starts from the same place. A further draw ahead of these in nextMoveAnimation, or
        // a changed order, would break the match.
        srand48(seed);
        const long r = lrand48();
        const long side = lrand48();
        // One draw gives both parts. For r = 23 the length is 20 + 5 * 3 = 35 and the height 4 *
        // (1 - 5) = -16; an odd second draw turns the length to the left, so the bird goes from
        // (500, 300) to (465, 284).
        const float e = 20 + 5 * static_cast<float>(r % 5);
        const Vec2 step(side % 2 ? -e : e, 4 * static_cast<float>(r % 11 - 5));
        srand48(seed);
        page->nextMoveAnimation(bird);
        harness->advance(0.5);
        EXPECT_NEAR(bird->getPositionX(), 500 + step.x, 0.01);
        EXPECT_NEAR(bird->getPositionY(), 300 + step.y, 0.01);
        // The skeletons face left as drawn: scale 1 for a step to the left, mirrored to -1 for one
        // to the right.
        EXPECT_FLOAT_EQ(bird->getScaleX(), step.x < 0 ? 1 : -1);
    }
}

TEST_F(StoryTest, EntryRunsAndTheirEndCodes) {
    writePage(
        1, "{" + kHead + R"(, "char": {"0": )" +
               character("fox", 200, 560,
                         R"("runX": 200, "runTime": 1, "runAfter": "happy", "runVar": 6)") +
               R"(, "1": )" +
               character("bird", 500, 560,
                         R"("runX": 100, "runTime": 1, "runAfter": "happy", "runVar": 1)", "spin",
                         0, "fly") +
               R"(, "2": )" +
               character("owl", 800, 560,
                         R"("runX": 100, "runTime": 1, "runDelay": 0.5, "repeat": 1)", "happy") +
               "}}");
    StoryScene* page = show(1);
    SkeletonAnimation* fox = page->getCharacters().at(0);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    SkeletonAnimation* owl = page->getCharacters().at(2);
    // The run starts at x + runX, here 400, and leads to the character's own x of 200. One frame
    // has already run, at 200 / 60 or about 3.3, hence the tolerance of 4.
    EXPECT_NEAR(fox->getPositionX(), 400, 4);
    // Tag -1 keeps a character from being touched while it runs in.
    EXPECT_EQ(fox->getTag(), -1);
    harness->advance(1.1);
    EXPECT_FLOAT_EQ(fox->getPositionX(), 200);
    EXPECT_EQ(current(fox), "happy");
    EXPECT_EQ(fox->getTag(), 0);  // code 6: touchable at once
    EXPECT_EQ(current(bird), "happy");
    EXPECT_EQ(bird->getTag(), -1);  // code 1: never touchable
    // The repeating walk goes back to its start and again.
    harness->advance(0.5);
    // A round is a 0.5 s wait and a 1 s walk. At about 1.6 s the second round has begun, and the
    // owl is back at 800 + 100, waiting.
    EXPECT_NEAR(owl->getPositionX(), 900, 1);
    harness->advance(1.0);
    // At about 2.62 s the second walk, begun at 2 s, has run for 0.62 s and covered 62 of its 100.
    EXPECT_NEAR(owl->getPositionX(), 900 - 100 * 0.62f, 2);
    EXPECT_EQ(owl->getTag(), -1);
}

TEST_F(StoryTest, TapRunSetsItsTargetsOffAndThrowsProps) {
    // a_targetMove is a flat list with twelve values per target: first the character's position
    // counted from 1, then its animation and its code. A record of another length would shift all
    // those after it.
    writePage(1, "{" + kHead + R"(, "char": {"show": {"name": "star", "x": 512, "y": 150, "z": 2},
        "0": )" +
                     character("fox", 200, 560,
                               R"("a_runX": 300, "a_runY": 0, "a_runTime": 1, "a_runAfter": "happy",
                               "a_runVar": 2, "a_targetMove": [1, "sad", 4, "grape_small", 0, 100,
                               50, 0.5, 100, 0, 0.5, 0, 9, "sad", 0, "grape_small", 0, 0, 0, 0, 0,
                               0, 0, 0])",
                               "run", 3) +
                     R"(, "1": )" + character("bird", 800, 560, "", "spin", 0, "fly") + "}}");
    StoryScene* page = show(1);
    harness->advance(0.2);
    SkeletonAnimation* fox = page->getCharacters().at(0);
    SkeletonAnimation* bird = page->getCharacters().at(1);
    const Vec2 at = centreOf(fox);
    harness->tap(at.x, at.y);
    EXPECT_EQ(current(fox), "run");
    // The fox leaves the list at the tap, before its targets are looked up at the end of the run;
    // that is why the bird, written as character 1, is found as the first one then.
    EXPECT_EQ(page->getCharacters().size(), 1u);  // code 3 retires the runner
    ASSERT_NE(page->getShowSkeleton(), nullptr);
    EXPECT_TRUE(page->getShowSkeleton()->isVisible());
    harness->advance(1.05);
    // The run of 300 in 1 s from x 200 ends at 500, and its end sets off "happy" and the targets.
    EXPECT_NEAR(fox->getPositionX(), 500, 1);
    EXPECT_EQ(current(fox), "happy");
    EXPECT_EQ(fox->getTag(), 1);
    // Target 1 of the shrunken list is the bird: it reacts and retires (code 4); target 9
    // does not exist.
    EXPECT_EQ(current(bird), "sad");
    EXPECT_TRUE(page->getCharacters().empty());
    // The second record names target 9, which is position 8 counted from 0. It is logged and
    // skipped, and the first record still takes effect.
    EXPECT_TRUE(harness->logged("names character position 8"));
    // The thrown grape is on the fox; after the action time the fox moves on.
    EXPECT_FALSE(fox->getChildren().empty());
    harness->advance(1.1);
    // The fox, though retired from the list, goes on with its sequence: a further 100 takes it
    // from 500 to 600.
    EXPECT_NEAR(fox->getPositionX(), 600, 1);
    harness->advance(2);
    // The "show" figure is visible only for the length of the scene it belongs to, from the tap
    // until the fox has finished.
    EXPECT_FALSE(page->getShowSkeleton()->isVisible());
}

}  // namespace
