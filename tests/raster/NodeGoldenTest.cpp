// Reviewed pictures of the nodes built on the renderer: a nine-slice panel at three sizes, a
// sprite clipped by a stencil (plain and inverted) and a progress bar at 40 %.
#include <gtest/gtest.h>

#include "../fixtures/NodeFixtures.h"
#include "core/Scene.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"
#include "GoldenScenes.h"

using namespace pn;

namespace {
const std::string kGolden = std::string(PLAYNEST_TEST_DATA) + "/raster/golden/";

::testing::AssertionResult golden(const Image& img, const std::string& name) {
    auto r = test::matchGolden(img, kGolden + name, 10, 40);
    if (r.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << r.message;
}
}  // namespace

TEST(NodeGolden, NineSliceClippedSpriteAndProgressBar) {
    test::Harness h;
    Node* scene = goldens::scene("nodes.png").build(h);
    ASSERT_NE(scene, nullptr);
    auto* bar = dynamic_cast<ProgressTimer*>(scene->getChildByName("bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(golden(test::renderToImage(scene, 320, 160), "nodes.png"));
    EXPECT_NEAR(bar->getBarRect().size.width, 64 * 0.4f, 0.5f);
}
