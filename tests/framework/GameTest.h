// The fixture every game's tests share: a real game G on the real frame and the demo content,
// started for one content key and driven frame by frame with the first finger.
//
//   class Zubi01_01Test : public GameTest<GameZubi01_01> {};
//   TEST_F(Zubi01_01Test, ...) {
//       auto* g = start("Zubi01_01");
//       advanceTo(1.1);
//       drag(g->state().seats[0], g->state().spots[0]);
//       EXPECT_EQ(effects(kit::kClickSound), 1u);
//   }
#pragma once

#include <string>
#include <vector>

#include "FrameFixture.h"

namespace frame_test {

template <class G>
class GameTest : public Sandbox {
  protected:
    // Points writeGameFile() at the game directory of `key` (start() does it too), so a test
    // can shadow a demo file before the game reads it.
    void useKey(const std::string& key) { gameDir = "minigame_assets/game_" + key + "/"; }

    // Stores `key` as the content key, builds G's scene and runs its first frame.
    G* start(const std::string& key) {
        EXPECT_TRUE(fs::exists(demoRoot() + "minigame_assets/game_" + key))
            << "the demo content has no game directory for " << key;
        useKey(key);
        pn::UserDefault::getInstance()->setStringForKey("gameKey", key);
        pn::Scene* scene = G::createScene();
        runScene(scene);
        game = scene->getChildrenCount() ? dynamic_cast<G*>(scene->getChildren().at(0)) : nullptr;
        EXPECT_NE(game, nullptr);
        return game;
    }

    // A press at `from`, moves to `to` over `seconds`, a release there.
    void drag(pn::Vec2 from, pn::Vec2 to, double seconds = 0.2) {
        harness->drag(from, to, seconds);
    }
    void tap(pn::Vec2 at) { harness->tap(at.x, at.y); }
    void down(pn::Vec2 at) { harness->down(at.x, at.y); }
    void move(pn::Vec2 at) { harness->move(at.x, at.y); }
    void up(pn::Vec2 at) { harness->up(at.x, at.y); }
    void keyBack() { harness->keyBack(); }

    // Every effect the simple player was asked to play, in order.
    static std::vector<std::string> effectsPlayed() {
        std::vector<std::string> out;
        for (const auto& c : pn::AudioMonitor::calls("playEffect"))
            out.push_back(c.path);
        return out;
    }

    G* game = nullptr;
};

}  // namespace frame_test
