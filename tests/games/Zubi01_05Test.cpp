// The comparison sharing game on the demo content: who decides a drop, served characters,
// middle cards, the stage transition and a whole game to the ending.
#include <set>

#include "GameTest.h"
#include "framework/PlayKit.h"
#include "games/GameZubi01_05.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace {

using G = GameZubi01_05;

class Zubi01_05Test : public frame_test::GameTest<GameZubi01_05> {
  protected:
    G* start(const std::string& key = "Zubi01_05") { return GameTest::start(key); }

    Sprite* card(int mark) const {
        for (auto* c : game->state().cards)
            if (c->getTag() == mark) return c;
        return nullptr;
    }
    Node* character(int i) const { return game->state().characters.at(static_cast<size_t>(i)); }
    Node* wanting(int mark) const {
        for (auto* who : game->state().characters)
            if (who->getTag() == mark) return who;
        return nullptr;
    }
    SkeletonAnimation* skeleton(Node* who) const { return dynamic_cast<SkeletonAnimation*>(who); }
    std::string voice(int i, const std::string& what) const {
        return "minigame_assets/sound/character" + std::string(game->isEnglish() ? "_EN" : "") +
               "/" + G::characterKey(game->pictureSet(), i) + "_" + what + ".mp3";
    }
    // Both deliveries of the stage shown now, then the wait for the next one.
    void playStage() {
        for (int mark : {G::kFirstCard, G::kLastCard}) {
            ASSERT_TRUE(game->isPlayEnabled()) << mark;
            ASSERT_NE(card(mark), nullptr);
            ASSERT_NE(wanting(mark), nullptr) << mark;
            drag(card(mark)->getPosition(), wanting(mark)->getPosition());
            wait(1.1);
        }
    }
};

TEST_F(Zubi01_05Test, AStageWaitsForItsCardsAndTheCharacterInReachDecides) {
    G* g = start();
    ASSERT_NE(g, nullptr);
    std::set<int> sets(g->state().order.begin(), g->state().order.end());
    EXPECT_EQ(sets, (std::set<int>{0, 1, 2, 3}));
    const int k = g->pictureSet();
    ASSERT_EQ(g->state().cards.size(), G::cardXs(k).size());
    for (size_t j = 0; j < g->state().cards.size(); ++j)
        EXPECT_EQ(g->state().cards.at(j)->getPosition(), Vec2(G::cardXs(k)[j], 57));
    EXPECT_NE(character(0)->getTag(), character(1)->getTag());

    EXPECT_FALSE(g->isPlayEnabled());
    drag(card(G::kFirstCard)->getPosition(), wanting(G::kFirstCard)->getPosition());
    EXPECT_EQ(effects(kit::kClickSound), 0u);
    advanceTo(1.05);
    EXPECT_TRUE(g->isPlayEnabled());

    // Both characters 150 points away: character 1 decides (right or wrong by its mark).
    Node* one = character(0);
    Node* two = character(1);
    Vec2 mid = (one->getPosition() + two->getPosition()) / 2;
    one->setPosition(mid - Vec2(150, 0));
    two->setPosition(mid + Vec2(150, 0));
    int mark = one->getTag();
    drag(card(1 - mark)->getPosition(), mid);  // the card character 1 does not want
    EXPECT_EQ(effects(voice(0, "cry")), 1u);
    EXPECT_EQ(effects(voice(1, "cry")), 0u);
    EXPECT_EQ(skeleton(one)->currentAnimations().at(2), "4");
    EXPECT_EQ(card(1 - mark)->getScale(), 1.0f);
    // A hair beyond the reach: nobody decides, the card just goes home.
    AudioMonitor::clearHistory();
    drag(card(mark)->getPosition(), one->getPosition() + Vec2(0, 150.01f));
    EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{kit::kClickSound}));
    Vec2 before = card(mark)->getPosition();
    EXPECT_EQ(before.y, 57);
    // Exactly at the reach: delivered.
    drag(before, one->getPosition() + Vec2(0, 150));
    EXPECT_EQ(effects(voice(0, "thanks")), 1u);
    EXPECT_EQ(one->getTag(), G::kDelivered);
    EXPECT_FALSE(card(G::kDelivered)->isVisible());
}

TEST_F(Zubi01_05Test, AServedCharacterOnlyGetsTheMissSoundAndMiddleCardsAreAlwaysWrong) {
    G* g = start();
    advanceTo(1.1);
    Node* first = wanting(G::kFirstCard);
    drag(card(G::kFirstCard)->getPosition(), first->getPosition());
    wait(1.1);
    EXPECT_EQ(g->state().matches, 1);

    AudioMonitor::clearHistory();
    Sprite* last = card(G::kLastCard);
    drag(last->getPosition(), first->getPosition());
    EXPECT_EQ(effectsPlayed(), (std::vector<std::string>{kit::kClickSound, kit::kWrongSound}));
    EXPECT_EQ(last->getPositionY(), 57);
    EXPECT_EQ(last->getTag(), G::kLastCard);

    // Middle cards (when the set has any) are refused by the one still waiting.
    Node* waiting = wanting(G::kLastCard);
    for (auto* c : g->state().cards) {
        if (c->getTag() != G::kMiddleCard) continue;
        AudioMonitor::clearHistory();
        drag(c->getPosition(), waiting->getPosition());
        EXPECT_EQ(effects(kit::kWrongSound), 1u);
        EXPECT_EQ(c->getTag(), G::kMiddleCard);
        EXPECT_EQ(waiting->getTag(), G::kLastCard);
    }
}

TEST_F(Zubi01_05Test, NoCardMovesDuringAStageTransitionEvenWhenAHeadShakeEnds) {
    G* g = start();
    advanceTo(1.1);
    Node* first = wanting(G::kFirstCard);
    Node* second = wanting(G::kLastCard);
    // The second character shakes its head, then gets its card while shaking: the cut shake
    // does not put it back to idle.
    drag(card(G::kFirstCard)->getPosition(), second->getPosition());
    ASSERT_EQ(skeleton(second)->currentAnimations().count(2), 1u);
    drag(card(G::kLastCard)->getPosition(), second->getPosition());
    auto now = skeleton(second)->currentAnimations();
    EXPECT_EQ(now.count(2), 0u);
    EXPECT_EQ(now.at(0), "2");
    drag(card(G::kFirstCard)->getPosition(), first->getPosition());
    wait(1.1);
    ASSERT_EQ(g->state().stage, 1);
    EXPECT_FALSE(g->isPlayEnabled());

    // A head shake ending now (from the old stage) keeps play off.
    g->callBack(second, G::kHeadShakeDone);
    EXPECT_FALSE(g->isPlayEnabled());
    EXPECT_EQ(skeleton(second)->currentAnimations().at(0), "2");
    wait(2.1);  // the next stage is built, its cards not yet shown
    ASSERT_EQ(g->state().matches, 0);
    g->callBack(wanting(G::kFirstCard), G::kHeadShakeDone);
    EXPECT_FALSE(g->isPlayEnabled());
    Sprite* next = card(G::kFirstCard);
    drag(next->getPosition(), wanting(G::kFirstCard)->getPosition());
    EXPECT_EQ(next->getTag(), G::kFirstCard);
    EXPECT_EQ(next->getPositionY(), 57);
    wait(3.0);
    EXPECT_TRUE(g->isPlayEnabled());
}

TEST_F(Zubi01_05Test, ACardInHandAtTheStageEndGoesHomeAndTheGameGoesOn) {
    G* g = start();
    advanceTo(1.1);
    drag(card(G::kFirstCard)->getPosition(), wanting(G::kFirstCard)->getPosition());
    wait(1.1);
    drag(card(G::kLastCard)->getPosition(), wanting(G::kLastCard)->getPosition());
    Sprite* middle = card(G::kMiddleCard);
    if (!middle) GTEST_SKIP() << "this picture set has no middle card";
    down(middle->getPosition());
    move(Vec2(500, 300));
    wait(1.1);  // the stage ends under the finger
    EXPECT_FALSE(g->state().drag.isHolding());
    EXPECT_EQ(middle->getPositionY(), 57);
    up(Vec2(500, 300));
    wait(5);
    EXPECT_TRUE(g->isPlayEnabled());
    Sprite* next = card(G::kFirstCard);
    drag(next->getPosition(), wanting(G::kFirstCard)->getPosition());
    EXPECT_EQ(next->getTag(), G::kDelivered);
}

TEST_F(Zubi01_05Test, ADragCutByThePauseBoxSendsTheCardHome) {
    G* g = start();
    advanceTo(1.1);
    Sprite* c = card(G::kFirstCard);
    Vec2 home = c->getPosition();
    down(home);
    move(Vec2(400, 300));
    keyBack();
    EXPECT_EQ(c->getPosition(), home);
    EXPECT_FALSE(g->state().drag.isHolding());
    keyBack();
    up(Vec2(400, 300));
    // Whatever the box did to the drag, this fails rather than crashes: the character that
    // wants the card may have been served by a release the box let through.
    Node* who = wanting(G::kFirstCard);
    ASSERT_NE(who, nullptr) << "the first card was delivered by a release after the box";
    drag(home, who->getPosition());
    EXPECT_EQ(c->getTag(), G::kDelivered);
}

TEST_F(Zubi01_05Test, AWholeEnglishGameShowsEverySetOnceAndEnds) {
    G* g = start("Zubi01_05_EN");
    EXPECT_TRUE(g->isEnglish());
    advanceTo(1.1);
    std::vector<int> shown;
    for (int s = 0; s < 4; ++s) {
        SCOPED_TRACE(s);
        shown.push_back(g->pictureSet());
        const std::string thanks[2] = {voice(0, "thanks"), voice(1, "thanks")};
        EXPECT_NE(thanks[0].find("character_EN/"), std::string::npos);
        EXPECT_EQ(effects(thanks[0]) + effects(thanks[1]), 0u);
        // Every set's middle cards are refused, whoever gets them.
        for (auto* c : g->state().cards) {
            if (c->getTag() != G::kMiddleCard) continue;
            for (int who = 0; who < 2; ++who) {
                size_t wrong = effects(kit::kWrongSound);
                drag(c->getPosition(), character(who)->getPosition());
                EXPECT_EQ(effects(kit::kWrongSound), wrong + 1);
                EXPECT_EQ(c->getTag(), G::kMiddleCard);
            }
        }
        playStage();
        EXPECT_EQ(effects(thanks[0]) + effects(thanks[1]), 2u);
        if (s < 3) wait(5);
    }
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()), (std::set<int>{0, 1, 2, 3}));
    EXPECT_FALSE(g->isEnding());
    wait(5.1);
    EXPECT_TRUE(g->isEnding());
    // The play field is gone: touches on the ending find nothing to take.
    drag(Vec2(400, 57), Vec2(300, 300));
    tap(Vec2(512, 57));
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
