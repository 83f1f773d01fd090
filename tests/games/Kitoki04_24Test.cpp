// The exchange shop on the demo content: right and wrong taps, the hint that belongs to one
// visitor only, the table and the visitors over a whole game, and the English voices.
#include <gtest/gtest.h>

#include <set>

#include "../framework/GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameKitoki04_24.h"

using namespace pn;
using frame_test::GameTest;

namespace {

const char* const kVoiceKeys[] = {"fimma", "zubi", "tusko", "nerri", "dalidalie"};

std::string voice(const std::string& who, const std::string& what, bool english = false) {
    return "minigame_assets/sound/character" + std::string(english ? "_EN" : "") + "/" + who + "_" +
           what + ".mp3";
}

class Kitoki04_24Test : public GameTest<GameKitoki04_24> {
  protected:
    const GameKitoki04_24::State& s() const { return game->state(); }
    // Runs until the next visitor has arrived and taps count.
    void untilVisitor() {
        for (int f = 0; f < 60 * 20 && !(game->canPlay() && s().wantedIndex >= 0); ++f)
            harness->frames(1);
        ASSERT_TRUE(game->canPlay());
        ASSERT_GE(s().wantedIndex, 0);
    }
    void tapThing(int i) {
        Sprite* thing = s().tableThings.at(static_cast<size_t>(i));
        const Rect box = thing->getBoundingBox();
        tap(thing->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
    }
    int wrongIndex() const { return (s().wantedIndex + 1) % GameKitoki04_24::kTableSize; }
    std::string visitorKey() const {
        return kVoiceKeys[s().visitorOrder[static_cast<size_t>(s().visitorIndex)] - 'd'];
    }
    std::string visitorFrame(int mood) const {
        return std::string("change_") + s().visitorOrder[static_cast<size_t>(s().visitorIndex)] +
               "_" + std::to_string(mood) + ".png";
    }
};

TEST_F(Kitoki04_24Test, WrongTapShowsSadFacesForASecondAndARightTapKeepsTheHappyOnes) {
    start("Kitoki04_24");
    untilVisitor();
    // Taps count as soon as the visitor stands there, before the bubble has shown.
    EXPECT_LT(s().bubble->getScale(), 0.5f);
    const std::string key = visitorKey();
    tapThing(wrongIndex());
    EXPECT_EQ(s().shopkeeper->getSpriteFrameName(), "change_c_3.png");
    EXPECT_EQ(s().visitor->getSpriteFrameName(), visitorFrame(3));
    EXPECT_EQ(effects(voice("kitoki", "cry")), 1u);
    EXPECT_EQ(effects(voice(key, "cry")), 1u);
    wait(1.1);
    EXPECT_EQ(s().shopkeeper->getSpriteFrameName(), "change_c_1.png");
    EXPECT_EQ(s().visitor->getSpriteFrameName(), visitorFrame(1));

    // A wrong tap, then the right one within the second: the pending return is cancelled.
    tapThing(wrongIndex());
    wait(0.5);
    const int wanted = s().wantedIndex;
    const int brought = s().visitor->getTag();
    tapThing(wanted);
    EXPECT_EQ(effects(voice("kitoki", "yaho")), 1u);
    EXPECT_EQ(effects(voice(key, "smile")), 1u);
    EXPECT_EQ(s().wantedIndex, -1);
    EXPECT_FALSE(game->isPlayEnabled());
    wait(1);
    EXPECT_EQ(s().shopkeeper->getSpriteFrameName(), "change_c_2.png");
    EXPECT_EQ(s().visitor->getSpriteFrameName(), visitorFrame(2));
    wait(1);
    // The table now holds what the visitor brought, the popup gave an item.
    EXPECT_EQ(s().tableThings.at(static_cast<size_t>(wanted))->getTag(), brought);
    EXPECT_TRUE(s().tableThings.at(static_cast<size_t>(wanted))->isVisible());
    EXPECT_EQ(game->getWonItemCount(), 1);
    EXPECT_EQ(effects(game->getGameDirectory() + "card_0.mp3"), 1u);
    EXPECT_EQ(s().visitorIndex, 1);
}

TEST_F(Kitoki04_24Test, AQuickRightTapLeavesNoHintPulsing) {
    start("Kitoki04_24");
    untilVisitor();
    const double came = harness->time() - 2;  // the visitor hopped in for 2 s
    advanceTo(came + 3);
    Sprite* p = s().tableThings.at(static_cast<size_t>(s().wantedIndex));
    tapThing(s().wantedIndex);
    EXPECT_EQ(p->getActionByTag(GameKitoki04_24::kHintTag), nullptr);
    advanceTo(came + 10);
    // The next visitor's hint starts 10 s after it came, later than this window.
    for (double t = came + 10; t < came + 15; t += 0.05) {
        advanceTo(t);
        for (Sprite* thing : s().tableThings)
            ASSERT_FLOAT_EQ(thing->getScale(), 1)
                << "thing " << thing->getTag() << " at " << t - came;
    }
    EXPECT_EQ(
        p->getActionByTag(GameKitoki04_24::kHintTag) != nullptr,
        s().wantedIndex >= 0 && s().tableThings.at(static_cast<size_t>(s().wantedIndex)) == p);
}

TEST_F(Kitoki04_24Test, AHintAloneStartsPulsingAfterTenSeconds) {
    start("Kitoki04_24");
    untilVisitor();
    const double came = harness->time() - 2;
    Sprite* p = s().tableThings.at(static_cast<size_t>(s().wantedIndex));
    advanceTo(came + 9.9);
    EXPECT_FLOAT_EQ(p->getScale(), 1);
    advanceTo(came + 10.2);
    EXPECT_NEAR(p->getScale(), 1.2f, 0.02f);
    tapThing(s().wantedIndex);
    EXPECT_FLOAT_EQ(p->getScale(), 1);
    EXPECT_EQ(p->getActionByTag(GameKitoki04_24::kHintTag), nullptr);
}

TEST_F(Kitoki04_24Test, AWholeGameServesEachVisitorOnceWithFourDistinctThingsOnTheTable) {
    start("Kitoki04_24");
    std::string letters;
    std::set<int> handedOut;
    for (int v = 0; v < GameKitoki04_24::kVisitors; ++v) {
        untilVisitor();
        letters += s().visitorOrder[static_cast<size_t>(s().visitorIndex)];
        std::set<int> table;
        for (Sprite* thing : s().tableThings) {
            table.insert(thing->getTag());
            handedOut.insert(thing->getTag());
        }
        EXPECT_EQ(table.size(), 4u) << "visitor " << v;
        EXPECT_EQ(table.count(s().visitor->getTag()), 0u) << "visitor " << v;
        handedOut.insert(s().visitor->getTag());
        // The bubble shows the wanted thing's picture.
        wait(2.5);
        auto* icon = static_cast<Sprite*>(s().bubble->getChildByTag(0));
        EXPECT_EQ(
            icon->getSpriteFrameName(),
            "change_b_" + std::to_string(s().tableThings.at(s().wantedIndex)->getTag()) + ".png");
        tapThing(s().wantedIndex);
    }
    EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), 5u) << letters;
    EXPECT_EQ(handedOut.size(), 9u);  // four on the table and five brought, all different
    wait(5.1);                        // the exchange, then the visitor leaves
    EXPECT_EQ(s().visitor, nullptr);
    EXPECT_EQ(effects(game->getGameDirectory() + "snd_good.mp3"), 1u);
    wait(2.1);
    EXPECT_TRUE(game->isEnding());
    EXPECT_EQ(game->getWonItemCount(), 5);
    EXPECT_NE(game->getChildByTag(GameScene::kEndingLayerTag), nullptr);
}

TEST_F(Kitoki04_24Test, TheEnglishKeySpeaksInEnglish) {
    start("Kitoki04_24_EN");
    EXPECT_TRUE(game->isEnglish());
    untilVisitor();
    const std::string key = visitorKey();
    tapThing(wrongIndex());
    EXPECT_EQ(effects(voice("kitoki", "cry", true)), 1u);
    EXPECT_EQ(effects(voice(key, "cry", true)), 1u);
    wait(1.1);
    tapThing(s().wantedIndex);
    EXPECT_EQ(effects(voice("kitoki", "yaho", true)), 1u);
    EXPECT_EQ(effects(voice(key, "smile", true)), 1u);
    EXPECT_EQ(effects(voice("kitoki", "yaho")), 0u);
}

}  // namespace
