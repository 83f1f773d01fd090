// The activity frame: the play switch and its spoken instruction, the end sequence and its
// report 2 s later, the record games hand places in.
#include <gtest/gtest.h>

#include "ActivityFixture.h"
#include "nodes/TextureCache.h"
#include "widgets/BlingBling.h"

using namespace pn;
using namespace activity_test;

namespace {

// The frame alone, of any kind.
class ProbeActivity : public GameFormatLayer {
  public:
    // Creates in two steps: the kind is set only after init() has succeeded, so init() itself
    // can't see it. A probe that fails to initialise is deleted at once, one that succeeds goes to
    // the autorelease pool.
    static ProbeActivity* create(int kind) {
        auto* p = new ProbeActivity();
        if (p->init()) {
            p->_kind = kind;
            p->autorelease();
            return p;
        }
        delete p;
        return nullptr;
    }
    using GameFormatLayer::touchPoint;
    // Overwrites the frame's own twinkle box. The end test calls it before endGame1(), so the size
    // and place it later reads from the twinkle can't be the defaults.
    void setBling(Size size, Vec2 at) {
        _blingSize = size;
        _blingPosition = at;
    }
    // One entry per call of the hook, in order, so a test sees how often it ran as well as with
    // what value.
    std::vector<bool> switches;

  protected:
    void playEnableChanged(bool on) override { switches.push_back(on); }
};

class GameFormatLayerTest : public ActivityTest {};

TEST_F(GameFormatLayerTest, StartsDisabledWithTheFrameDefaults) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kWrong));
    EXPECT_FALSE(layer->isPlayEnabled());
    EXPECT_FALSE(layer->isActionCallBack());
    EXPECT_FALSE(layer->isEnded());
    EXPECT_EQ(layer->getCount(), 0);
    EXPECT_EQ(layer->getDelegate(), &recorder);
    // The default box is 0.8 of the 1024 x 614 screen, and its place is the screen's middle: 1024
    // / 2 = 512, 614 / 2 = 307.
    EXPECT_EQ(layer->getBlingSize(), Size(0.8f * 1024, 0.8f * 614));
    EXPECT_EQ(layer->getBlingPosition(), Vec2(512, 307));
    layer->setActionCallBack();
    EXPECT_TRUE(layer->isActionCallBack());
}

// Narration alone decides whether anything is spoken, whichever way the switch goes. The kind
// gives the file name and the language gives the folder, narr or narr_EN.
TEST_F(GameFormatLayerTest, PlaySwitchSpeaksTheInstructionOfItsKindAndLanguage) {
    struct Case {
        int kind;
        bool enable, narration, english;
        const char* spoken;  // "" for silence
    };
    const Case cases[] = {
        {GameFormatLayer::kSketch, true, true, false, "minigame_assets/sound/narr/sketch.mp3"},
        {GameFormatLayer::kHidden, true, true, true, "minigame_assets/sound/narr_EN/hidden.mp3"},
        {GameFormatLayer::kWrong, true, false, false, ""},
        // Switching off with narration still speaks.
        {GameFormatLayer::kSticker, false, true, false, "minigame_assets/sound/narr/sticker.mp3"},
        {GameFormatLayer::kJigsaw, false, true, true, "minigame_assets/sound/narr_EN/jigsaw.mp3"},
        {GameFormatLayer::kJigsaw, false, false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(GameFormatLayer::kindWord(c.kind)) + (c.enable ? " on" : " off") +
                     (c.narration ? " spoken" : "") + (c.english ? " EN" : ""));
        Util::getInstance()->isEnglish = c.english;
        auto* layer = ProbeActivity::create(c.kind);
        // Cleared after the layer is made, so that what effects() returns comes from
        // setPlayEnable() alone.
        AudioMonitor::clearHistory();
        layer->setPlayEnable(c.enable, c.narration);
        EXPECT_EQ(layer->isPlayEnabled(), c.enable);
        // Comparing the whole list also proves that the hook ran exactly once for one switch.
        EXPECT_EQ(layer->switches, std::vector<bool>{c.enable});
        if (*c.spoken)
            EXPECT_EQ(effects(), std::vector<std::string>{c.spoken});
        else
            EXPECT_TRUE(effects().empty());
    }
}

TEST_F(GameFormatLayerTest, EndSoundsAndTwinklesOnceAndReportsTwoSecondsLater) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kSketch), Vec2(300, 20));
    layer->setBling(Size(200, 100), Vec2(400, 250));
    double t0 = harness->time();
    layer->endGame1();
    layer->endGame1();  // a second completing touch
    EXPECT_TRUE(layer->isEnded());
    EXPECT_EQ(effectCount(GameFormatLayer::kSuccessSound), 1u);
    BlingBling* bling = layer->getEndBling();
    ASSERT_NE(bling, nullptr);
    EXPECT_EQ(bling->getParent(), layer);
    EXPECT_EQ(bling->getLocalZOrder(), 10);
    EXPECT_EQ(bling->getContentSize(), Size(200, 100));
    EXPECT_EQ(bling->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(bling->getPosition(), Vec2(400, 250));
    EXPECT_FALSE(bling->getSparkles().empty());

    // Two frames short of 2 s nothing may be reported yet; one frame past it the report must be
    // there.
    advanceTo(t0 + 2 - 2.0 / 60);
    EXPECT_TRUE(recorder.ended.empty());
    advanceTo(t0 + 2 + 1.0 / 60);
    ASSERT_EQ(recorder.ended.size(), 1u);
    EXPECT_EQ(recorder.ended[0], layer);
    // A report can only fall on a frame, so it may be off by one frame of 1/60 s. The 1e-9 absorbs
    // rounding in the clock.
    EXPECT_NEAR(recorder.endedAt[0] - t0, 2.0, 1.0 / 60 + 1e-9);
    // Long enough for a second report to show up, had the second endGame1() scheduled one.
    wait(5);
    EXPECT_EQ(recorder.ended.size(), 1u);
    EXPECT_EQ(effectCount(GameFormatLayer::kSuccessSound), 1u);
}

TEST_F(GameFormatLayerTest, AnEndWithoutADelegateIsLoggedAndHarmless) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kHidden));
    // embed() makes the recorder the delegate, so it has to be taken away again afterwards.
    layer->setDelegate(nullptr);
    layer->endGame1();
    // Runs just past the 2 s delay, when the report looks for its delegate and finds none.
    wait(2.1);
    EXPECT_TRUE(harness->logged("no game listens"));
    layer->pauseBling();
}

TEST_F(GameFormatLayerTest, PauseBlingFreezesTheEndTwinkle) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kHidden));
    layer->pauseBling();  // nothing to freeze yet
    layer->endGame1();
    wait(0.2);
    layer->pauseBling();
    // Both lists follow the order of getSparkles(), so entry i belongs to the same sparkle in the
    // second loop, a second later. A frozen twinkle keeps its list as well as its values.
    std::vector<Vec2> at;
    std::vector<uint8_t> opacity;
    for (Sprite* s : layer->getEndBling()->getSparkles()) {
        at.push_back(s->getPosition());
        opacity.push_back(s->getOpacity());
    }
    wait(1);
    size_t i = 0;
    for (Sprite* s : layer->getEndBling()->getSparkles()) {
        EXPECT_EQ(s->getPosition(), at[i]);
        EXPECT_EQ(s->getOpacity(), opacity[i]);
        ++i;
    }
}

TEST_F(GameFormatLayerTest, TouchesAreReadInTheLayersOwnSpace) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kSticker), Vec2(-1024, 0));
    layer->setPosition(10, 20);
    Touch t;
    t.setTouchInfo(0, Vec2(100, 200), true);
    // The layer's origin is at -1024 + 10 = -1014 and 0 + 20 = 20 in the world, so the touch reads
    // 100 + 1014 = 1114 and 200 - 20 = 180.
    EXPECT_EQ(layer->touchPoint(&t), Vec2(1114, 180));
}

TEST_F(GameFormatLayerTest, StarEffectPlaysInTheLayerAndGoes) {
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kSketch));
    size_t before = layer->getChildrenCount();
    layer->showEffect(Vec2(50, 60));
    ASSERT_EQ(layer->getChildrenCount(), before + 1);
    // The count has just grown by one, and the star is expected at the back of the child list.
    Node* star = layer->getChildren().back();
    EXPECT_EQ(star->getPosition(), Vec2(50, 60));
    EXPECT_EQ(star->getLocalZOrder(), 98);
    EXPECT_FLOAT_EQ(star->getScale(), 1.2f);
    // By 0.6 s the effect has to have removed its own node; the test does nothing to clear it.
    wait(0.6);
    EXPECT_EQ(layer->getChildrenCount(), before);
}

TEST_F(GameFormatLayerTest, ALayerThatGoesTakesItsUnusedTexturesWithIt) {
    auto* cache = TextureCache::getInstance();
    auto* layer = embed(ProbeActivity::create(GameFormatLayer::kJigsaw));
    Texture2D* picture = solidTexture(8, 8, Color4B(1, 2, 3, 255));
    cache->addTexture(picture, "only_this_layer.png");
    layer->addChild(Sprite::createWithTexture(picture));
    // A frame drains the autorelease pool. References left over from creation would otherwise keep
    // the texture in use after the layer has gone.
    harness->frames(1);
    // The sprite goes with its parent, which leaves the cache as the picture's holder. The lookup
    // one frame later shows that the cache has let go too.
    layer->removeFromParent();
    harness->frames(1);
    EXPECT_EQ(cache->getTextureForKey("only_this_layer.png"), nullptr);
}

TEST(PointNode, StartsAtZeroAndCarriesWhatItWasMadeWith) {
    PointNode* zero = PointNode::create();
    EXPECT_EQ(zero->pos, Vec2(0, 0));
    EXPECT_EQ(zero->endPos, Vec2(0, 0));
    EXPECT_EQ(zero->circle.x, 0);
    EXPECT_EQ(zero->circle.radius, 0);
    EXPECT_EQ(PointNode::createWithPos(Vec2(3, 4))->pos, Vec2(3, 4));
    // The arguments are x, y and radius; centre() gives the first two back as a point.
    PointNode* c = PointNode::createWithCircle(613, 164, 50);
    EXPECT_EQ(c->circle.centre(), Vec2(613, 164));
    EXPECT_EQ(c->circle.radius, 50);
    PointNode* s = PointNode::createWithSegment(Vec2(1, 2), Vec2(5, 6));
    EXPECT_EQ(s->pos, Vec2(1, 2));
    EXPECT_EQ(s->endPos, Vec2(5, 6));
    AutoreleasePool::drain();  // no frame runs here to do it
}

}  // namespace
