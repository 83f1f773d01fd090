// The jigsaw on pictures made in memory: the snap square, the flight back, the tray's cells and
// its shared touch, cancels, the end fade reaching the pieces and the grid, and pieces cut from
// a frame of a sheet.
#include <gtest/gtest.h>

#include <algorithm>

#include "ActivityFixture.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "testing/Snapshot.h"

using namespace pn;
using namespace activity_test;

namespace {

// A texture whose pixels come from `fn(x, y)` (y from the top), made in memory.
template <class Fn>
Texture2D* makeTexture(int w, int h, Fn fn) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = fn(x, y);
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), w, h, false);
    return t;
}

void addFrame(const std::string& name, Texture2D* texture) {
    const Size s = texture->getContentSize();
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(texture, Rect(0, 0, s.width, s.height)), name);
}

::testing::AssertionResult near(Color4B a, Color4B b, int tolerance = 12) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    if (d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << int(a.r) << "," << int(a.g) << "," << int(a.b) << ") is not (" << int(b.r)
           << "," << int(b.g) << "," << int(b.b) << ")";
}

// The pixel at a design point (y up) of a picture of the whole screen.
Color4B pixel(const Image& img, Vec2 p) {
    return img.at(static_cast<int>(p.x), img.height - 1 - static_cast<int>(p.y));
}

constexpr int kSide = 546;  // the picture, three blocks of 182 a side
const Color4B kBackground(20, 90, 200, 255);
const Color4B kGridColour(0, 0, 0, 255);

// Block k (0..8, row by row from the top) of the picture.
Color4B blockColour(int k) {
    return Color4B(static_cast<uint8_t>(40 + 22 * k), static_cast<uint8_t>(230 - 20 * k),
                   static_cast<uint8_t>(60 + 15 * (k % 3)), 255);
}
Color4B pictureAt(int x, int y) {
    return blockColour(std::min(2, y / 182) * 3 + std::min(2, x / 182));
}

class JigsawTest : public ActivityTest {
  protected:
    void SetUp() override {
        ActivityTest::SetUp();
        if (HasFatalFailure()) return;
        wait(3.1);  // the frame's veil over the start of play is gone
        // The shared sheet first, then the pictures of these tests over its frames.
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            GameFormatLayer::kItemSheet, GameFormatLayer::kItemSheetTexture);
        // Invisible outlines over square masks, so that a piece shows only the picture.
        for (int k = 1; k <= 9; ++k) {
            addFrame("piece" + std::to_string(k) + ".png",
                     solidTexture(160, 160, Color4B(0, 0, 0, 0)));
            addFrame("piece" + std::to_string(k) + "-2.png",
                     solidTexture(160, 160, Color4B(255, 255, 255, 255)));
        }
        // A grid with one dark line near the picture's left edge, outside every piece.
        addFrame("linebg.png", makeTexture(kSide, kSide, [](int x, int) {
                     return x >= 18 && x < 24 ? kGridColour : Color4B(0, 0, 0, 0);
                 }));
        addFrame("scroll.png", solidTexture(200, kSide, Color4B(200, 200, 200, 255)));
    }

    Sprite* background() { return Sprite::createWithTexture(solidTexture(1024, 614, kBackground)); }
    Sprite* picture() { return Sprite::createWithTexture(makeTexture(kSide, kSide, pictureAt)); }

    Jigsaw_PuzzleLayer* start(Sprite* pic = nullptr, bool enable = true) {
        layer = embed(Jigsaw_PuzzleLayer::create(background(), pic ? pic : picture()));
        if (layer && enable) layer->setPlayEnable(true, false);
        return layer;
    }

    // Where the first tray piece shows, and its number.
    Vec2 firstTrayPiece(int* number = nullptr) const {
        Sprite* p = layer->getTrayPieces().at(0);
        if (number) *number = p->getTag() + 1;
        return onScreen(p);
    }
    // Picks the first tray piece and moves it to `to` in one step.
    int pickAndMove(Vec2 to) {
        int number = 0;
        Vec2 from = firstTrayPiece(&number);
        harness->down(from.x, from.y);
        harness->frames(1);
        harness->move(to.x, to.y);
        harness->frames(1);
        return number;
    }
    void placeFirst() {
        int number = layer->getTrayPieces().at(0)->getTag() + 1;
        Vec2 target = layer->getTarget(number);
        pickAndMove(target);
        harness->up(target.x, target.y);
        harness->frames(1);
    }

    Image render() const { return test::renderToImage(harness->scene()); }

    Jigsaw_PuzzleLayer* layer = nullptr;
};

TEST_F(JigsawTest, SnapsWithinThirtyPointsOnEachAxis) {
    struct Case {
        Vec2 offset;
        bool snaps;
    } cases[] = {
        {{30, 0}, true},      {{-30, 0}, true},      {{0, 30}, true},       {{0, -30}, true},
        {{30, 30}, true},     {{-30, -30}, true},    {{30.01f, 0}, false},  {{-30.01f, 0}, false},
        {{0, 30.01f}, false}, {{0, -30.01f}, false}, {{30, 30.01f}, false}, {{30.01f, 30}, false},
    };
    for (const Case& c : cases) {
        start();
        int number = layer->getTrayPieces().at(0)->getTag() + 1;
        Vec2 target = layer->getTarget(number);
        pickAndMove(target + c.offset);
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset.x << ", " << c.offset.y);
        Sprite* board = layer->getBoardPieces().at(static_cast<size_t>(number - 1));
        if (c.snaps) {
            // Snapped during the move, before the finger is lifted.
            EXPECT_EQ(layer->getSelected(), -1);
            EXPECT_EQ(layer->getCount(), 1);
            EXPECT_EQ(board->getPosition(), target);
            EXPECT_EQ(board->getLocalZOrder(), 1);
            EXPECT_EQ(layer->getTrayPieces().size(), 8u);
        } else {
            EXPECT_EQ(layer->getSelected(), 0);
            EXPECT_EQ(layer->getCount(), 0);
            EXPECT_EQ(board->getPosition(), target + c.offset);
        }
        harness->up(0, 0);
        harness->frames(2);
        container->removeFromParent();
    }
}

TEST_F(JigsawTest, APieceReleasedFiveHundredPointsAwayIsBackInATenthOfASecond) {
    start();
    int number = 0;
    Vec2 from = firstTrayPiece(&number);
    Vec2 away = from + Vec2(300, -400);  // 500 points, far from every place below the tray
    ASSERT_GT(away.distance(layer->getTarget(number)), 45);
    harness->down(from.x, from.y);
    harness->frames(1);
    harness->move(away.x, away.y);
    harness->frames(1);
    harness->up(away.x, away.y);
    Sprite* board = layer->getBoardPieces().at(static_cast<size_t>(number - 1));
    Sprite* tray = layer->getTrayPieces().at(0);
    EXPECT_EQ(layer->getSelected(), -1);
    EXPECT_TRUE(layer->getTray()->isTouchEnabled());

    harness->frames(5);  // 5/60 s of the 6/60 s flight
    EXPECT_TRUE(board->isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_GT(board->getPosition().distance(from), 1);
    harness->frames(1);
    EXPECT_FALSE(board->isVisible());
    EXPECT_TRUE(tray->isVisible());
    EXPECT_LT(board->getPosition().distance(from), 0.01f);
    EXPECT_EQ(layer->getCount(), 0);
}

TEST_F(JigsawTest, ACancelledDragReturnsThePieceAndFreesTheTray) {
    start();
    int number = pickAndMove(Vec2(700, 100));
    ASSERT_EQ(layer->getSelected(), 0);
    EXPECT_FALSE(layer->getTray()->isTouchEnabled());
    harness->touchCancel(0, 700, 100);
    EXPECT_EQ(layer->getSelected(), -1);
    EXPECT_TRUE(layer->getTray()->isTouchEnabled());
    wait(0.5);
    EXPECT_FALSE(layer->getBoardPieces().at(static_cast<size_t>(number - 1))->isVisible());
    EXPECT_TRUE(layer->getTrayPieces().at(0)->isVisible());
    // The piece can be taken again and placed.
    placeFirst();
    EXPECT_EQ(layer->getCount(), 1);
}

// The tray scrolls with the first finger on it, and never with a finger the layer refuses or
// one it holds a piece with.
TEST_F(JigsawTest, TheTrayScrollsOnlyWithAFingerTheLayerLetsItHave) {
    enum Before { kNothing, kHolding, kPlacedStillDown };
    const struct {
        const char* what;
        Before before;
        int finger;  // the finger then dragged along the tray
        bool scrolls;
    } cases[] = {
        {"the first finger alone", kNothing, 0, true},
        {"a second finger alone", kNothing, 1, false},
        {"a second finger while a piece is held", kHolding, 1, false},
        {"a second finger after a snap, the first still down", kPlacedStillDown, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        if (c.before == kHolding) pickAndMove(Vec2(700, 100));
        if (c.before == kPlacedStillDown) {
            const int number = layer->getTrayPieces().at(0)->getTag() + 1;
            pickAndMove(layer->getTarget(number));
            ASSERT_EQ(layer->getCount(), 1);
        }
        const Rect view = layer->getTray()->getViewRectInWorld();
        const Vec2 from(view.getMidX() + 60, view.getMidY());
        const Vec2 offset = layer->getTray()->getContentOffset();
        harness->touchDown(c.finger, from.x, from.y);
        harness->frames(1);
        for (int step = 1; step <= 4; ++step) {
            harness->touchMove(c.finger, from.x, from.y - 20.0f * static_cast<float>(step));
            harness->frames(1);
        }
        EXPECT_EQ(layer->getTray()->getContentOffset() != offset, c.scrolls)
            << "offset " << offset.y << " to " << layer->getTray()->getContentOffset().y;
        harness->touchUp(c.finger, from.x, from.y - 80);
        harness->up(0, 0);
        harness->frames(2);
        container->removeFromParent();
    }
}

TEST_F(JigsawTest, ThePieceInFlightCannotBeTakenUntilItLands) {
    start();
    Vec2 from = firstTrayPiece();
    pickAndMove(Vec2(from.x + 500, from.y - 300));
    harness->up(from.x + 500, from.y - 300);
    harness->frames(1);
    harness->down(from.x, from.y);  // the piece is still on its way back
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), -1);
    harness->up(from.x, from.y);
    wait(0.2);
    harness->down(from.x, from.y);
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), 0);
}

TEST_F(JigsawTest, TheTrayShrinksToOneCellAndThenNone) {
    start();
    EXPECT_EQ(layer->numberOfCellsInTableView(layer->getTray()), 9);
    for (int i = 0; i < 8; ++i)
        placeFirst();
    EXPECT_EQ(layer->getCount(), 8);
    EXPECT_EQ(layer->numberOfCellsInTableView(layer->getTray()), 1);
    EXPECT_EQ(layer->getTray()->getLiveCells().size(), 1u);
    placeFirst();
    EXPECT_EQ(layer->getCount(), 9);
    EXPECT_TRUE(layer->getTray()->getLiveCells().empty());
    EXPECT_FALSE(layer->isPlayEnabled());
}

// Scripts cannot know the shuffle: they press the top cell and sweep a path over every place,
// and the held piece must snap at its own place on the way, whatever the draw.
TEST_F(JigsawTest, ASweepFromTheTopCellOverEveryPlacePlacesOnePieceForAnyShuffle) {
    for (long seed : {1L, 7L, 1234L}) {
        srand48(seed);
        start();
        ASSERT_NE(layer, nullptr);
        for (int placed = 1; placed <= 9; ++placed) {
            TableViewCell* top = nullptr;
            for (TableViewCell* cell : layer->getTray()->getLiveCells())
                if (cell->getName() == Jigsaw_PuzzleLayer::cellName(0)) top = cell;
            ASSERT_NE(top, nullptr) << "seed " << seed << ", piece " << placed;
            const Rect box = top->getBoundingBox();
            Vec2 at = top->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
            harness->down(at.x, at.y);
            harness->frames(1);
            for (int n = 1; n <= 9; ++n) {
                const Vec2 to = layer->convertToWorldSpace(layer->getTarget(n));
                const int steps = static_cast<int>(at.distance(to) / 10) + 1;
                for (int i = 1; i <= steps; ++i) {
                    Vec2 p = at + (to - at) * (static_cast<float>(i) / steps);
                    harness->move(p.x, p.y);
                    harness->frames(1);
                }
                at = to;
            }
            harness->up(at.x, at.y);
            harness->frames(1);
            EXPECT_EQ(layer->getCount(), placed) << "seed " << seed;
        }
        layer->removeFromParent();
        layer = nullptr;
    }
}

TEST_F(JigsawTest, TheShuffledTrayHoldsEveryPieceOnce) {
    start();
    std::vector<int> tags;
    for (Sprite* p : layer->getTrayPieces()) {
        tags.push_back(p->getTag());
        EXPECT_TRUE(p->getScale() == 0.4f || p->getScale() == 0.5f);
        EXPECT_TRUE(p->getRotation() == 20 || p->getRotation() == -20);
    }
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(JigsawTest, TouchesAreClaimedAlsoWhilePlayIsOff) {
    auto* below = Layer::create();
    int heard = 0;
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&heard](Touch*, Event*) {
        ++heard;
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          below);
    game->addChild(below, -1);  // drawn under the activity, so asked after it
    start(nullptr, false);
    harness->tap(800, 300);
    harness->tap(200, 300);
    EXPECT_EQ(heard, 0);
    Vec2 from = firstTrayPiece();
    harness->down(from.x, from.y);  // no piece is taken while play is off
    harness->frames(1);
    EXPECT_EQ(layer->getSelected(), -1);
    harness->up(from.x, from.y);
    layer->setPlayEnable(true, false);
    harness->tap(800, 300);
    EXPECT_EQ(heard, 0);
}

TEST_F(JigsawTest, TheTrayScrollsUnlessTheTouchTakesAPiece) {
    start();
    TableView* tray = layer->getTray();
    const Vec2 top = tray->getContentOffset();
    // Beside the pieces, on the tray's left edge: the list scrolls.
    harness->drag(Vec2(104, 200), Vec2(104, 320), 0.3);
    wait(1);
    EXPECT_NE(tray->getContentOffset(), top);
    EXPECT_EQ(layer->getSelected(), -1);

    tray->setContentOffset(top);
    int number = 0;
    Vec2 from = firstTrayPiece(&number);
    harness->down(from.x, from.y);
    harness->frames(1);
    Vec2 p = from;
    for (int i = 0; i < 10; ++i) {  // every move reaches the piece, none the tray
        p += Vec2(0, 12);
        harness->move(p.x, p.y);
        harness->frames(1);
        EXPECT_EQ(layer->getBoardPieces().at(static_cast<size_t>(number - 1))->getPosition(), p);
    }
    EXPECT_EQ(tray->getContentOffset(), top);
    harness->up(p.x, p.y);
    wait(0.2);
    EXPECT_EQ(tray->getContentOffset(), top);
    EXPECT_TRUE(tray->isTouchEnabled());
}

TEST_F(JigsawTest, EachPieceShowsItsPartOfThePicture) {
    start();
    layer->getPicture()->setVisible(false);  // only the pieces show
    std::vector<int> order;
    for (Sprite* p : layer->getTrayPieces())
        order.push_back(p->getTag() + 1);
    for (int i = 0; i < 9; ++i)
        placeFirst();
    wait(0.5);  // the bursts are over; the end fade starts at 1 s
    Image img = render();
    for (int number : order)
        EXPECT_TRUE(
            near(pixel(img, layer->getTarget(number) + Vec2(25, -25)), blockColour(number - 1)))
            << "piece " << number;
}

TEST_F(JigsawTest, PiecesOfASheetFrameShowTheFrameNotTheWholeSheet) {
    // The picture is the right half of a sheet whose left half is magenta.
    Texture2D* sheet = makeTexture(2 * kSide, kSide, [](int x, int y) {
        return x < kSide ? Color4B(255, 0, 255, 255) : pictureAt(x - kSide, y);
    });
    SpriteFrameCache::getInstance()->addSpriteFrame(
        SpriteFrame::createWithTexture(sheet, Rect(kSide, 0, kSide, kSide)), "puzzle_a.png");
    start(Sprite::createWithSpriteFrameName("puzzle_a.png"));
    layer->getPicture()->setVisible(false);
    for (int i = 0; i < 9; ++i)
        placeFirst();
    wait(0.5);  // the bursts are over; the end fade starts at 1 s
    Image img = render();
    for (int number = 1; number <= 9; ++number)
        EXPECT_TRUE(near(pixel(img, layer->getTarget(number)), blockColour(number - 1)))
            << "piece " << number;
}

TEST_F(JigsawTest, TheEndFadeReachesThePiecesAndTheGrid) {
    start();
    for (int i = 0; i < 9; ++i)
        placeFirst();
    const Vec2 corner = layer->getPicture()->getPosition() - Vec2(kSide / 2.0f, kSide / 2.0f);
    const Vec2 onGrid = corner + Vec2(20, kSide - 20);
    Image before = render();
    EXPECT_TRUE(near(pixel(before, layer->getTarget(5)), blockColour(4)));
    EXPECT_TRUE(near(pixel(before, onGrid), kGridColour));

    wait(1.0 + 1.0 + 0.05);  // 1 s, then the 1 s fade
    Image after = render();
    for (int number = 1; number <= 9; ++number)
        EXPECT_TRUE(near(pixel(after, layer->getTarget(number)), kBackground))
            << "piece " << number;
    EXPECT_TRUE(near(pixel(after, onGrid), kBackground));
    EXPECT_TRUE(recorder.ended.empty());
    wait(2.1);
    ASSERT_EQ(recorder.ended.size(), 1u);
    EXPECT_EQ(recorder.ended[0], layer);
}

TEST_F(JigsawTest, EachPlacedPieceIsReportedWhenTheGameAsks) {
    start();
    layer->setActionCallBack();
    placeFirst();
    placeFirst();
    EXPECT_EQ(recorder.actions.size(), 2u);
}

}  // namespace
