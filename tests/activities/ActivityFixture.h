// Activities embedded in the smallest game of the frame tests: a container on the game holds
// the layer under test, a recorder stands in for the game's delegate, and the pictures are solid
// colours made in memory. The rings, crosses and fuse pictures are registered here when the
// demo content does not have them, so each test sees the same frames.
#pragma once

#include <string>
#include <vector>

#include "../framework/FrameFixture.h"
#include "../fixtures/NodeFixtures.h"
#include "core/Director.h"
#include "framework/GameFormatLayer.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"

namespace activity_test {

// What the activity told the game.
struct Recorder : pn::GameFormatLayerDelegate {
    void endFormat(pn::GameFormatLayer* layer) override {
        ended.push_back(layer);
        endedAt.push_back(pn::Director::getInstance()->getTotalTime());
    }
    void actionFormat(pn::Node* node) override { actions.push_back(node); }
    std::vector<pn::GameFormatLayer*> ended;
    std::vector<double> endedAt;
    std::vector<pn::Node*> actions;
};

using nodes_test::solidTexture;

inline pn::Sprite* solidSprite(int w, int h, pn::Color4B c) {
    return pn::Sprite::createWithTexture(solidTexture(w, h, c));
}

class ActivityTest : public frame_test::FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (HasFatalFailure()) return;
        frame_test::GameSetup s;
        s.slots = 0;
        start(s);
        registerFrame("o.png", 80, 80, pn::Color4B(255, 255, 0, 255));
        registerFrame("x.png", 80, 80, pn::Color4B(255, 0, 0, 255));
        registerFrame("wrong_a.png", 1024, 120, pn::Color4B(120, 80, 40, 255));
        registerFrame("wrong_b_1.png", 600, 30, pn::Color4B(60, 60, 60, 255));
        registerFrame("wrong_b_2.png", 600, 30, pn::Color4B(255, 120, 0, 255));
        for (int i = 3; i <= 8; ++i)
            registerFrame("wrong_b_" + std::to_string(i) + ".png", 60, 60,
                          pn::Color4B(40, 40, 200, 255));
        harness->clearLogs();
    }

    // A sound of the shared folders (a path from minigame_assets/) that plays for `seconds`.
    void writeSharedSound(const std::string& path, double seconds) {
        tmp.write(path, "sound");
        pn::AudioMonitor::setDuration(path, seconds);
    }

    // A frame of the shared sheet, unless a loaded sheet has it already.
    static void registerFrame(const std::string& name, int w, int h, pn::Color4B c) {
        auto* cache = pn::SpriteFrameCache::getInstance();
        if (cache->findSpriteFrame(name)) return;
        pn::Texture2D* t = solidTexture(w, h, c);
        cache->addSpriteFrame(pn::SpriteFrame::createWithTexture(
                                  t, pn::Rect(0, 0, static_cast<float>(w), static_cast<float>(h))),
                              name);
    }

    // Puts the layer into a new container of the game at `at`, as a game does: the recorder is
    // its delegate, tag 0. One frame runs.
    template <class L>
    L* embed(L* layer, pn::Vec2 at = pn::Vec2(0, 0)) {
        EXPECT_NE(layer, nullptr);
        if (!layer) return nullptr;
        container = pn::Layer::create();
        container->setPosition(at);
        game->addChild(container);
        layer->setDelegate(&recorder);
        container->addChild(layer, 0, 0);
        harness->frames(1);
        return layer;
    }

    // Simple-player effects played so far, in order, and how often one path was played.
    static std::vector<std::string> effects() {
        std::vector<std::string> out;
        for (const auto& c : pn::AudioMonitor::calls("playEffect"))
            out.push_back(c.path);
        return out;
    }
    static size_t effectCount(const std::string& path) {
        size_t n = 0;
        for (const auto& c : pn::AudioMonitor::calls("playEffect"))
            if (c.path == path) ++n;
        return n;
    }
    void wait(double s) { advanceTo(harness->time() + s); }

    Recorder recorder;
    pn::Node* container = nullptr;
};

}  // namespace activity_test
