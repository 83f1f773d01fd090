// The bus quiz on the demo content: each of the eight quizzes with its right candidate, marker
// and answer place, the miss sound, the replays of the question (also after a question file that
// does not play), the stored content key, and the quiz's own title and ending screens.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/StickerLayer.h"
#include "games/GameBobuQuiz.h"
#include "nodes/MenuItem.h"
#include "shell/ContentRouter.h"
#include "testing/Snapshot.h"

using namespace pn;
using frame_test::GameTest;

namespace {

class BobuQuizTest : public GameTest<GameBobuQuiz> {
  protected:
    // Launches quiz n as the router does for "BobuQuiz_0n".
    GameBobuQuiz* startQuiz(int n) {
        char key[32];
        snprintf(key, sizeof key, "BobuQuiz_%02d", n);
        UserDefault::getInstance()->setStringForKey("gameKey", key);
        useKey(GameBobuQuiz::kPackageKey);
        Scene* scene = router::createScene(key);
        runScene(scene);
        game = scene->getChildrenCount() ? dynamic_cast<GameBobuQuiz*>(scene->getChildren().at(0))
                                         : nullptr;
        EXPECT_NE(game, nullptr);
        return game;
    }
    // Presses the title's start button; the question screen is built at once.
    void pressStart() {
        ASSERT_NE(game->state().startButton, nullptr);
        tapNode(game->state().startButton);
        wait(0.05);
        ASSERT_NE(game->stickers(), nullptr);
    }
    StickerLayer* quiz() const { return game->stickers(); }
    Vec2 candidate(int i) const {
        return game->state().startPlaces.at(static_cast<size_t>(i))->pos;
    }
    Vec2 answerPlace() const { return game->state().targetPlaces.at(0)->pos; }
    std::string file(const char* format) const {
        char name[64];
        snprintf(name, sizeof name, format, game->state().quizIndex + 1);
        return game->getGameDirectory() + name;
    }
    // Until the quiz's own ending screen is built (up to 10 s).
    void untilEnding() {
        for (int f = 0; f < 60 * 10 && !game->state().endingLayer; ++f)
            harness->frames(1);
        ASSERT_NE(game->state().endingLayer, nullptr);
    }
    // Until the question has been read (2 s, then the two files of the chain).
    void untilQuestionRead() {
        const std::string q = file("1-%d_q.mp3");
        auto read = [&] {
            for (const auto& e : AudioMonitor::events(AudioEventType::Finish))
                if (e.player == AudioPlayer::Engine && e.path == q) return true;
            return false;
        };
        for (int f = 0; f < 60 * 15 && !read(); ++f)
            harness->frames(1);
        harness->frames(2);
    }
};

struct Expected {
    int right;
    const char* marker;
    Vec2 place;  // in the design size, from the bottom
};
const Expected kExpected[] = {
    {3, "right.png", {747, 504}}, {3, "left.png", {534, 512}},  {1, "right.png", {750, 504}},
    {2, "right.png", {742, 512}}, {1, "right.png", {752, 517}}, {2, "left.png", {571, 477}},
    {3, "left.png", {782, 474}},  {2, "left.png", {753, 512}},
};

class BobuQuizEach : public BobuQuizTest, public ::testing::WithParamInterface<int> {};

TEST_P(BobuQuizEach, TheRightCandidateOnTheAnswerPlaceAnswers) {
    const int n = GetParam();
    const Expected& want = kExpected[n - 1];
    startQuiz(n);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->state().quizIndex, n - 1);
    wait(0.5);
    pressStart();
    StickerLayer* layer = quiz();
    EXPECT_EQ(layer->getOnlyIndex(), want.right - 1);
    EXPECT_EQ(layer->getBar()->getContentSize().height, StickerLayer::kSingleBarHeight);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const bool right = i == want.right - 1;
        char frame[32];
        snprintf(frame, sizeof frame, "1-%d_b_%d.png", n, i + 2);
        EXPECT_EQ(layer->getBarStickers().at(i)->getSpriteFrameName(), frame);
        EXPECT_EQ(layer->getPlacedStickers().at(i)->getTag() == GameBobuQuiz::kRightTag, right);
        EXPECT_EQ(layer->getOutlines().at(i)->getSpriteFrameName(), want.marker);
        EXPECT_EQ(layer->getOutlines().at(i)->isVisible(), right);
        EXPECT_EQ(layer->getTargetPlaces().at(i)->pos, want.place);
        EXPECT_EQ(layer->getStartPlaces().at(i)->pos.y, 80);
    }
    // The candidates answer 3 s after the start in quiz 1, 2 s in the others.
    wait(n == 1 ? 2.9 : 1.9);
    EXPECT_FALSE(layer->isPlayEnabled());
    wait(0.2);
    EXPECT_TRUE(layer->isPlayEnabled());
    drag(candidate(want.right - 1), want.place);
    wait(0.1);
    EXPECT_EQ(layer->getCount(), 1);
    EXPECT_EQ(effects(file("1-%d_a.mp3")), 1u);
    // The question read still is cut short by the answer.
    EXPECT_FALSE(calls("stopAll").empty());
}

INSTANTIATE_TEST_SUITE_P(Quizzes, BobuQuizEach, ::testing::Range(1, 9));

TEST_F(BobuQuizTest, EveryVariantStoresThePackageKeyAndHasNoItemSlots) {
    startQuiz(5);
    // Kept as the quiz has always done: the variant's own key is overwritten, and a later
    // launch that finds only "BobuQuiz" would not find a quiz under it.
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("gameKey", ""), "BobuQuiz");
    EXPECT_EQ(router::routeFor("BobuQuiz").kind, router::Kind::Story);
    EXPECT_EQ(game->getGameDirectory(), "minigame_assets/game_BobuQuiz/");
    EXPECT_EQ(game->getItemSlotCount(), 0);
    EXPECT_EQ(game->getItemSlotLayer()->getChildrenCount(), 0u);
}

TEST_F(BobuQuizTest, AWrongCandidateOnTheAnswerPlaceSoundsTheMissAndGoesBack) {
    startQuiz(2);  // candidate 3 is right
    pressStart();
    wait(2.1);
    drag(candidate(0), Vec2(300, 300));  // nowhere near the place: silent
    wait(0.3);
    EXPECT_EQ(effects(GameFormatLayer::kWrongSound), 0u);
    drag(candidate(1), answerPlace());
    wait(0.3);
    EXPECT_EQ(effects(GameFormatLayer::kWrongSound), 1u);
    EXPECT_EQ(quiz()->getCount(), 0);
    EXPECT_EQ(quiz()->getBarStickers().at(1)->getPosition(), candidate(1));
    EXPECT_EQ(effects(file("1-%d_a.mp3")), 0u);
}

TEST_F(BobuQuizTest, ThePictureReplaysTheQuestionOnlyOnceItWasReadAndCutsOffTheLastReplay) {
    startQuiz(3);
    pressStart();
    wait(2.1);
    const std::string q = file("1-%d_q.mp3");
    tap(Vec2(512, 400));  // still being read: no replay, no drag
    wait(0.1);
    EXPECT_EQ(effects(q), 0u);
    untilQuestionRead();
    tap(Vec2(512, 400));
    wait(0.1);
    ASSERT_EQ(effects(q), 1u);
    const int first = game->state().questionSound;
    EXPECT_NE(first, -1);
    tap(Vec2(200, 300));
    wait(0.1);
    EXPECT_EQ(effects(q), 2u);
    bool cut = false;
    for (const auto& c : calls("stopEffect"))
        cut = cut || c.id == first;
    EXPECT_TRUE(cut);
    // A touch in the bar is no replay.
    tap(Vec2(512, 140));
    wait(0.1);
    EXPECT_EQ(effects(q), 2u);
}

TEST_F(BobuQuizTest, AQuestionFileThatDoesNotPlayStillLetsThePictureReplayIt) {
    useKey(GameBobuQuiz::kPackageKey);
    writeGameFile("1-4_q.mp3", "not a sound");
    startQuiz(4);
    pressStart();
    wait(2.1 + 3);  // the first file of the chain, then the broken one is passed over
    const std::string q = file("1-%d_q.mp3");
    bool failed = false;
    for (const auto& e : AudioMonitor::events(AudioEventType::Fail))
        failed = failed || (e.player == AudioPlayer::Engine && e.path == q);
    ASSERT_TRUE(failed);
    tap(Vec2(512, 400));
    wait(0.1);
    EXPECT_EQ(effects(q), 1u);
}

TEST_F(BobuQuizTest, TheEndingTakesATouchFromFiveSeconds) {
    startQuiz(1);
    pressStart();
    wait(3.1);
    drag(candidate(2), answerPlace());
    // 1 s and the bar's 1 s fade, the frame's 2 s, then 3 s to the ending screen.
    ASSERT_NO_FATAL_FAILURE(untilEnding());
    EXPECT_EQ(game->state().playLayer, nullptr);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_4.mp3"), 1u);
    tap(Vec2(512, 307));
    wait(0.1);
    EXPECT_FALSE(game->isLeaving());
    wait(4.9);
    EXPECT_TRUE(game->state().endingTouchEnabled);
    tap(Vec2(512, 307));
    wait(0.05);
    EXPECT_TRUE(harness->director()->hasEnded());
}

TEST_F(BobuQuizTest, TheEndingLeavesByItselfAfterTwelveSeconds) {
    startQuiz(8);
    pressStart();
    wait(2.1);
    drag(candidate(1), answerPlace());
    ASSERT_NO_FATAL_FAILURE(untilEnding());
    wait(11.9);
    EXPECT_FALSE(harness->director()->hasEnded());
    wait(0.2);
    EXPECT_TRUE(harness->director()->hasEnded());
}

// The box over the quiz's own screens (z 99999 and 9999998): drawn last, seen in the picture,
// and its buttons act on what the child sees.
struct BoxCase {
    const char* name;
    bool ending;
    bool resume;  // cancel, else home
};
void PrintTo(const BoxCase& c, std::ostream* os) {
    *os << c.name;
}
class BobuQuizBox : public BobuQuizTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BobuQuizBox, ThePauseBoxIsOnTopOfTheQuizsOwnScreen) {
    const BoxCase& c = GetParam();
    startQuiz(1);
    wait(0.5);
    if (c.ending) {
        pressStart();
        wait(3.1);
        drag(candidate(2), answerPlace());
        ASSERT_NO_FATAL_FAILURE(untilEnding());
        wait(2.1);  // the ending's veil has gone
    }
    keyBack();
    wait(0.1);
    ASSERT_TRUE(game->isPaused());
    Node* box = game->getPauseLayer();
    ASSERT_NE(box, nullptr);

    // Drawn last of everything in the scene.
    Node* top = nullptr;
    test::Harness::walk(harness->scene(), [&](Node* n) {
        n->sortAllChildren();
        if (n->isVisible() && n->getOpacity() > 0) top = n;
    });
    bool inBox = false;
    for (Node* n = top; n; n = n->getParent())
        inBox = inBox || n == box;
    EXPECT_TRUE(inBox) << "top-most: " << (top ? top->getDescription() : "none") << " at z "
                       << (top ? top->getLocalZOrder() : 0);

    // The picture shows the box exactly as it looks on its own, wherever it is opaque.
    const Image shot = test::renderToImage(harness->scene());
    const Image alone = test::renderToImage(box);
    long opaque = 0, differ = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const Color4B a = alone.at(x, y);
            if (a.a != 255 || (a.r == 0 && a.g == 0 && a.b == 0)) continue;  // veil or edge
            ++opaque;
            const Color4B s = shot.at(x, y);
            if (std::abs(s.r - a.r) + std::abs(s.g - a.g) + std::abs(s.b - a.b) > 6) ++differ;
        }
    EXPECT_GT(opaque, 10000);
    EXPECT_EQ(differ, 0) << "of " << opaque << " box pixels";

    auto* item = static_cast<Node*>(harness->find(
        [&](Node* n) {
            auto* sprite = dynamic_cast<MenuItemSprite*>(n);
            auto* image = sprite ? dynamic_cast<Sprite*>(sprite->getNormalImage()) : nullptr;
            return image && image->getSpriteFrameName() == (c.resume ? "cancel.png" : "home.png");
        },
        box));
    ASSERT_NE(item, nullptr);
    tapNode(item);
    wait(0.1);
    // Home ends the director, which lets go of the scene and the game with it.
    EXPECT_EQ(harness->director()->hasEnded(), !c.resume);
    if (c.resume) {
        EXPECT_FALSE(game->isPaused());
        EXPECT_EQ(game->getPauseLayer(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, BobuQuizBox,
                         ::testing::Values(BoxCase{"TitleCancel", false, true},
                                           BoxCase{"TitleHome", false, false},
                                           BoxCase{"EndingCancel", true, true},
                                           BoxCase{"EndingHome", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BobuQuizTest, TheBackKeyPausesOverTheTitleScreen) {
    startQuiz(7);
    wait(0.5);
    keyBack();
    wait(0.1);
    EXPECT_TRUE(game->isPaused());
    keyBack();
    wait(0.1);
    EXPECT_FALSE(game->isPaused());
    pressStart();
}

}  // namespace
