// Table views: visible-range cells, recycling, offsets, touch events and touch switching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Input.h"
#include "nodes/TableView.h"
#include "testing/Harness.h"

using namespace pn;

namespace {

// A data source and delegate like the scenes': reuse a free cell or make one, tag it.
struct Source : TableViewDataSource, TableViewDelegate {
    ssize_t count = 10;
    Size cell{128, 80};
    int made = 0, reused = 0;
    std::vector<std::string> events;

    Size tableCellSizeForIndex(TableView*, ssize_t) override { return cell; }
    ssize_t numberOfCellsInTableView(TableView*) override { return count; }
    // dequeueCell() gives a recycled cell or null. The tag records which index was asked for,
    // while getIdx() is the table's own numbering, so comparing the two shows whether a cell was
    // merely renumbered or fetched again.
    TableViewCell* tableCellAtIndex(TableView* t, ssize_t idx) override {
        TableViewCell* c = t->dequeueCell();
        if (c) {
            ++reused;
            c->removeAllChildren();
        } else {
            ++made;
            c = TableViewCell::create();
        }
        c->setTag(static_cast<int>(idx));
        return c;
    }
    void tableCellTouched(TableView*, TableViewCell* c) override {
        events.push_back("touched " + std::to_string(c->getIdx()));
    }
    void tableCellHighlight(TableView*, TableViewCell* c) override {
        events.push_back("highlight " + std::to_string(c->getIdx()));
    }
    void tableCellUnhighlight(TableView*, TableViewCell* c) override {
        events.push_back("unhighlight " + std::to_string(c->getIdx()));
    }
};

std::vector<ssize_t> liveIndices(TableView* t) {
    std::vector<ssize_t> out;
    for (auto* c : t->getLiveCells())
        out.push_back(c->getIdx());
    return out;
}

std::vector<ssize_t> range(ssize_t a, ssize_t b) {
    std::vector<ssize_t> out;
    for (ssize_t i = a; i <= b; ++i)
        out.push_back(i);
    return out;
}

// The page panel's strip: a horizontal 824 x 100 table of 128 x 80 cells at (100, 514).
struct Strip : ::testing::Test {
    // Members are built in declaration order, so the harness exists before Scene::create() runs.
    test::Harness h;
    Source src;
    Scene* scene = Scene::create();
    TableView* table = nullptr;

    void SetUp() override {
        h.run(scene);
        table = TableView::create(&src, Size(824, 100));
        table->setDirection(ScrollView::Direction::HORIZONTAL);
        table->setDelegate(&src);
        table->setPosition(100, 514);
        // Without this a released drag could glide on, and the tests could not expect the exact
        // finger distance. The deceleration test turns it back on.
        table->setDecelerationEnabled(false);
        scene->addChild(table);
        table->reloadData();
        h.frames(1);
        src.events.clear();
    }
};

}  // namespace

TEST_F(Strip, OnlyVisibleCellsLiveAndScrolledOutOnesAreReused) {
    EXPECT_EQ(table->getContentOffset(), Vec2::ZERO);
    EXPECT_EQ(table->getContainer()->getContentSize(), Size(1280, 100));
    // The container's 10 x 128 = 1280 less the view's 824 leaves 456 to scroll, counted as
    // negative offsets.
    EXPECT_EQ(table->minContainerOffset(), Vec2(-456, 0));
    EXPECT_EQ(table->maxContainerOffset(), Vec2::ZERO);
    // 824 / 128 is about 6.4, so cell 6, from 768 to 896, is partly in view and must live.
    EXPECT_EQ(liveIndices(table), range(0, 6));
    EXPECT_EQ(table->getContainer()->getChildrenCount(), 7u);
    EXPECT_EQ(table->cellAtIndex(3)->getPosition(), Vec2(384, 0));
    EXPECT_EQ(table->cellAtIndex(8), nullptr);

    int pageCount = 10;
    int madeBefore = src.made, reusedBefore = src.reused;
    table->setContentOffset(Vec2(826.0f - pageCount * 128.0f, 0));  // page 9 of 10
    EXPECT_EQ(table->getContentOffset().x, -454);
    // At -454 the view shows container x 454 to 1278. Cells 3 (384..512) and 9 (1152..1280) are
    // cut by its edges but still live.
    EXPECT_EQ(liveIndices(table), range(3, 9));
    EXPECT_EQ(src.made, madeBefore);  // cells 7..9 are the recycled 0..2
    EXPECT_EQ(src.reused - reusedBefore, 3);
    EXPECT_EQ(table->getContainer()->getChildByTag(0), nullptr);
    EXPECT_NE(table->getContainer()->getChildByTag(9), nullptr);
    EXPECT_EQ(table->cellAtIndex(9)->getPosition(), Vec2(1152, 0));
}

TEST_F(Strip, TapHighlightsThenTouchesTheCellUnderTheFinger) {
    table->setContentOffset(Vec2(-454, 0));
    // Screen x 110 is view x 10, container x 464: cell 3 (384..512).
    h.down(110, 560);
    EXPECT_EQ(src.events, (std::vector<std::string>{"highlight 3"}));
    h.frames(1);
    h.move(113, 562);  // within the tap distance
    h.up(113, 562);
    // Unhighlight comes before touched, so the delegate has the cell back to normal by the time it
    // handles the tap.
    EXPECT_EQ(src.events, (std::vector<std::string>{"highlight 3", "unhighlight 3", "touched 3"}));
    EXPECT_EQ(table->getContentOffset().x, -454);
}

TEST_F(Strip, DragScrollsByTheFingerDistanceUnhighlightsAndDoesNotTouch) {
    h.drag(Vec2(700, 560), Vec2(500, 560), 0.5);
    // Screen x 700 is container x 600, in cell 4 (512..640). Going past the tap distance takes the
    // highlight off, and no touched follows.
    EXPECT_EQ(src.events, (std::vector<std::string>{"highlight 4", "unhighlight 4"}));
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -200);
    // The view now shows 200 to 1024. Cell 8 starts exactly at 1024 and does not count as visible.
    EXPECT_EQ(liveIndices(table), range(1, 7));
    // Vertical movement does not move a horizontal list.
    EXPECT_FLOAT_EQ(table->getContentOffset().y, 0);
}

TEST_F(Strip, DragIsClampedWhenNotBounceableAndSettlesBackWhenBounceable) {
    table->setBounceable(false);
    h.drag(Vec2(300, 560), Vec2(700, 560), 0.3);
    EXPECT_EQ(table->getContentOffset().x, 0);
    h.drag(Vec2(800, 560), Vec2(150, 560), 0.3);
    EXPECT_EQ(table->getContentOffset().x, -456);

    table->setBounceable(true);
    h.drag(Vec2(150, 560), Vec2(800, 560), 0.3);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -456 + 650);  // pulled past the start
    // Deceleration is off, so this second is for the way back from 194 to the limit of 0.
    h.advance(1);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, 0);
}

TEST_F(Strip, DecelerationRunsOnTheClockAndStaysInBounds) {
    table->setDecelerationEnabled(true);
    h.drag(Vec2(700, 560), Vec2(600, 560), 0.25);
    float atRelease = table->getContentOffset().x;
    EXPECT_FLOAT_EQ(atRelease, -100);
    h.frames(10);
    float later = table->getContentOffset().x;
    EXPECT_LT(later, atRelease);  // kept going
    // Three seconds are enough for the glide to end; the further second below shows that nothing
    // still moves the list.
    h.advance(3);
    float settled = table->getContentOffset().x;
    EXPECT_GE(settled, -456);
    EXPECT_FALSE(table->isScrolling());
    h.advance(1);
    EXPECT_EQ(table->getContentOffset().x, settled);
}

// The layer behind accepts any touch and swallows it, so below counts the touches that the table
// in front lets through. A tap in the strip also adds three events: highlight, unhighlight and
// touched.
TEST_F(Strip, DoesNotSwallowAndIgnoresTouchesOutsideItsView) {
    int below = 0;
    auto* under = Layer::create();
    scene->addChild(under, -1);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [&](Touch*, Event*) {
        ++below;
        return true;
    };
    h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, under);
    h.tap(300, 560);
    EXPECT_EQ(below, 1);
    EXPECT_EQ(src.events.size(), 3u);
    h.tap(300, 300);  // below the strip
    EXPECT_EQ(below, 2);
    EXPECT_EQ(src.events.size(), 3u);
}

TEST_F(Strip, TouchSwitchedOffMidDragStopsScrollingUntilTheNextTouch) {
    h.down(700, 560);
    h.move(650, 560);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -50);
    table->setTouchEnabled(false);
    h.move(600, 560);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -50);
    table->setTouchEnabled(true);  // the held touch is not picked up again
    h.move(550, 560);
    h.up(550, 560);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -50);
    for (auto& e : src.events)
        EXPECT_EQ(e.find("touched"), std::string::npos) << e;
    h.drag(Vec2(700, 560), Vec2(600, 560), 0.2);
    EXPECT_FLOAT_EQ(table->getContentOffset().x, -150);
}

TEST_F(Strip, HiddenTableIgnoresTouches) {
    table->setVisible(false);
    h.tap(300, 560);
    EXPECT_TRUE(src.events.empty());
}

TEST(TableViewVertical, TopDownTrayStartsAtTheTopAndSurvivesRemovals) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    Source src;
    src.count = 9;
    src.cell = Size(150, 140);
    auto* container = Layer::create();
    container->setContentSize(Size(150, 140 * 9));
    auto* tray = TableView::create(&src, Size(150, 420), container);
    tray->setDirection(ScrollView::Direction::VERTICAL);
    tray->setDelegate(&src);
    tray->setAnchorPoint(Vec2(0.5f, 0.5f));
    tray->setPosition(200, 307);
    scene->addChild(tray);
    tray->reloadData();
    EXPECT_EQ(tray->getContainer(), container);
    EXPECT_EQ(tray->getBoundingBox().origin, Vec2(125, 97));
    // Top of the list in view: cell 0 at the top of the 1260-high container.
    EXPECT_FLOAT_EQ(tray->getContentOffset().y, 420 - 1260);
    EXPECT_EQ(liveIndices(tray), range(0, 2));
    // Since y grows upwards while the list fills from the top, cell i lies at 1260 - 140 * (i +
    // 1): cell 0 at 1120, cell 2 at 840.
    EXPECT_EQ(tray->cellAtIndex(0)->getPosition(), Vec2(0, 1120));

    // A tap near the view's top hits cell 0.
    h.tap(200, 307 + 200);
    // Screen y 507 is view y 410 and container y 1250, inside cell 0 (1120..1260).
    EXPECT_EQ(src.events.back(), "touched 0");

    // Scroll down one cell: dragging up reveals cell 3.
    tray->setDecelerationEnabled(false);
    h.drag(Vec2(200, 200), Vec2(200, 340), 0.3);
    // Moving up by 140 makes the offset -700 and the view 700 to 1120, which holds cells 3 to 1;
    // cell 0 begins right at the edge and is out.
    EXPECT_EQ(liveIndices(tray), range(1, 3));

    // The scene drops entry 1, removes its cell and reloads, as the tray does when a piece
    // is placed.
    src.count = 8;
    // The count is lowered first, so anything the table asks during the removal gets the new
    // number.
    tray->removeCellAtIndex(1);
    EXPECT_EQ(tray->cellAtIndex(1)->getTag(), 2);  // the old cell 2 moved up
    tray->reloadData();
    EXPECT_EQ(tray->getContainer()->getContentSize().height, 140 * 8);
    // 420 - 1120 is -700, so the unchanged offset is now the limit and shows the top of the list,
    // cells 0 to 2.
    EXPECT_FLOAT_EQ(tray->getContentOffset().y, -700);  // still inside the shorter range
    EXPECT_EQ(liveIndices(tray), range(0, 2));
    // After the reload tags match indices again, because the source was asked anew for these
    // cells.
    for (auto* c : tray->getLiveCells())
        EXPECT_EQ(c->getTag(), c->getIdx());

    // Down to one entry: the short list sits at the top of the view.
    src.count = 1;
    tray->reloadData();
    EXPECT_EQ(liveIndices(tray), range(0, 0));
    // A list shorter than the view gets a positive offset, 280 here, which lifts its one cell to
    // the top edge.
    EXPECT_FLOAT_EQ(tray->getContentOffset().y, 420 - 140);
    src.count = 0;
    tray->reloadData();
    EXPECT_TRUE(tray->getLiveCells().empty());
    EXPECT_EQ(tray->getContainer()->getChildrenCount(), 0u);
}

TEST(TableViewVertical, BottomUpFillsFromTheBottom) {
    test::Harness h;
    Source src;
    src.count = 5;
    src.cell = Size(100, 50);
    auto* t = TableView::create(&src, Size(100, 120));
    t->setVerticalFillOrder(TableView::VerticalFillOrder::BOTTOM_UP);
    t->reloadData();
    EXPECT_EQ(t->getContentOffset(), Vec2::ZERO);
    // There is no scene and no frame has run; reloadData() alone fills the view. Its 0 to 120
    // reaches cells 0 to 2, the last one by 20.
    EXPECT_EQ(liveIndices(t), range(0, 2));
    EXPECT_EQ(t->cellAtIndex(0)->getPosition(), Vec2(0, 0));
    EXPECT_EQ(t->cellAtIndex(2)->getPosition(), Vec2(0, 100));
}

TEST(TableViewLife, DelegateMayRemoveTheTableWhileHandlingATap) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    struct Remover : Source {
        TableView* table = nullptr;
        void tableCellTouched(TableView* t, TableViewCell* c) override {
            // Recorded first, while the cell is sure to be alive; removing the table may take its
            // cells with it.
            Source::tableCellTouched(t, c);
            // This drops the scene's hold on the table in the middle of the table's own touch
            // handling, so the table has to last until that call returns.
            t->removeFromParent();
        }
    } src;
    auto* t = TableView::create(&src, Size(400, 100));
    t->setDirection(ScrollView::Direction::HORIZONTAL);
    t->setDelegate(&src);
    scene->addChild(t);
    t->reloadData();
    h.tap(10, 10);
    h.frames(2);
    EXPECT_EQ(src.events.back(), "touched 0");
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    h.tap(10, 10);
    // Still the three events of the first tap: a removed table hears nothing.
    EXPECT_EQ(src.events.size(), 3u);
}
