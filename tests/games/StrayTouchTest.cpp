// Every game against touches that come late or alone: an end, a move or a cancel with no start
// the game saw, and an end after a cancel already sent a held piece home. The frame cancels a
// drag when the pause box opens, but a game must not rely on it to stay whole.
#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "framework/GameScene.h"
#include "shell/ContentRouter.h"

using namespace pn;

namespace {

class StrayTouchTest : public frame_test::Sandbox,
                       public ::testing::WithParamInterface<std::string> {};

std::vector<std::string> gameKeys() {
    std::vector<std::string> keys;
    for (const router::KnownKey& k : router::knownKeys())
        if (k.route.kind == router::Kind::Game && k.key.find("_EN") == std::string::npos &&
            router::sceneFactory(k.route.sceneName))
            keys.push_back(k.key);
    return keys;
}

TEST_P(StrayTouchTest, ALateOrLoneTouchNeverBreaksAGame) {
    const std::string& key = GetParam();
    UserDefault::getInstance()->setStringForKey("gameKey", key);
    Scene* scene = router::createScene(key);
    ASSERT_NE(scene, nullptr);
    runScene(scene);
    auto* game =
        scene->getChildrenCount() ? dynamic_cast<GameScene*>(scene->getChildren().at(0)) : nullptr;
    ASSERT_NE(game, nullptr) << key;
    const Vec2 points[] = {{512, 307}, {100, 60}, {900, 550}, {300, 200}, {700, 100}};
    // Through the opening and well into play.
    for (double t : {0.5, 2.0, 4.0, 7.0, 12.0}) {
        SCOPED_TRACE(::testing::Message() << key << " at " << t << " s");
        if (t > harness->time()) harness->advance(t - harness->time());
        for (const Vec2& p : points) {
            game->forwardTouch(PlayTouch::kEnded, p);
            game->forwardTouch(PlayTouch::kMoved, p);
            game->forwardTouch(PlayTouch::kCancelled, p);
            harness->frames(1);
            // A real drag the box cuts, then its end arriving after all.
            harness->down(p.x, p.y);
            harness->frames(1);
            harness->move(p.x + 40, p.y + 30);
            harness->frames(1);
            game->forwardTouch(PlayTouch::kCancelled, p + Vec2(40, 30));
            game->forwardTouch(PlayTouch::kEnded, p + Vec2(40, 30));
            harness->up(p.x + 40, p.y + 30);
            harness->frames(1);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Games, StrayTouchTest, ::testing::ValuesIn(gameKeys()),
                         [](const auto& info) { return info.param; });

}  // namespace
