// The node dump and the node selectors of the player, against scenes built here.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "NodeDump.h"
#include "Selector.h"
#include "core/Action.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/ParticleSystem.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Sprite.h"
#include "nodes/TableView.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// Builds small scenes through the harness and checks two views of them: the JSON dump, read back
// with a depth-first search by name, and the lists of nodes that selectors return. The search
// looks below the given node, not at the node itself, and returns null for an unknown name. The
// dump test dereferences its result directly, so each name it asks for must have been set on a
// node in the scene. The selector test compares pointers in order, so both the matches and their
// sequence count.
const rapidjson::Value* childNamed(const rapidjson::Value& n, const char* name) {
    for (const auto& c : n["children"].GetArray()) {
        if (c.HasMember("name") && std::string(c["name"].GetString()) == name) return &c;
        if (auto* found = childNamed(c, name)) return found;
    }
    return nullptr;
}

// Returns the node it was given, so that naming fits inside the addChild call.
Node* named(Node* n, const char* name) {
    n->setName(name);
    return n;
}
}  // namespace

TEST(NodeDump, ShowsTheStateTheGamesAreCheckedBy) {
    test::Harness h;
    Scene* scene = Scene::create();
    auto* bar = ProgressTimer::create(Sprite::create());
    bar->setPercentage(42);
    scene->addChild(named(bar, "bar"));
    auto* trail = ParticleSystem::createWithTotalParticles(7);
    scene->addChild(named(trail, "trail"));
    auto* sketch = DrawNode::create();
    sketch->setPosition(100, 50);
    sketch->drawSegment(Vec2(0, 0), Vec2(10, 20), 3, Color4F(1, 0, 0, 1));
    sketch->drawDot(Vec2(5, 5), 2, Color4F(1, 0, 0, 1));
    // Drawn after the dot, so this segment is the third shape but the second entry of "segments":
    // an index that counted the dot would be off by one.
    sketch->drawSegment(Vec2(10, 20), Vec2(30, 20), 3, Color4F(1, 0, 0, 1));
    scene->addChild(named(sketch, "sketch"));
    auto* item = MenuItem::create();
    item->setEnabled(false);
    auto* menu = Menu::create();
    menu->addChild(named(item, "item"));
    scene->addChild(named(menu, "menu"));
    auto* busy = Node::create();
    scene->addChild(named(busy, "busy"));
    // Neither action can finish within the two frames below: one repeats forever and the other
    // lasts 5 seconds. The dump must therefore still count both.
    busy->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    busy->runAction(MoveBy::create(5, Vec2(10, 0)));
    auto* still = Node::create();
    scene->addChild(named(still, "still"));
    auto* view = ScrollView::create(Size(200, 100), nullptr);
    scene->addChild(named(view, "view"));
    auto* stencil = Sprite::create();
    stencil->setTextureRect(Rect(0, 0, 40, 20));
    stencil->setPosition(30, 40);
    // The stencil is handed to the clipping node and never added as a child, so the dump has to
    // show it under its own "stencil" member.
    auto* clip = ClippingNode::create(stencil);
    clip->setPosition(200, 100);
    scene->addChild(named(clip, "clip"));
    h.run(scene);
    h.frames(2);
    // The pause and the offset come after the last frame, so no update runs between them and the
    // dump.
    still->pause();
    view->setContentOffset(Vec2(-15, 0));

    rapidjson::Document d;
    std::string json = player::dumpNodeTree(h.scene());
    ASSERT_FALSE(d.Parse(json.c_str()).HasParseError()) << json;
    EXPECT_DOUBLE_EQ(childNamed(d, "bar")->operator[]("percentage").GetDouble(), 42);
    EXPECT_EQ(childNamed(d, "trail")->operator[]("totalParticles").GetInt(), 7);
    EXPECT_TRUE(childNamed(d, "trail")->HasMember("particles"));
    const auto& segments = childNamed(d, "sketch")->operator[]("segments");
    // Stops the test here on a wrong count, because entry 1 is read below.
    ASSERT_EQ(segments.Size(), 2u) << "the dot is not a segment";
    EXPECT_EQ(childNamed(d, "sketch")->operator[]("shapes").GetInt(), 3);
    // World coordinates: the node's position is added.
    EXPECT_DOUBLE_EQ(segments[1][0].GetDouble(), 110);
    // The node stands at (100, 50) and the segment runs from (10, 20) to (30, 20), which gives
    // (110, 70) to (130, 70). Entry 4 is the width of 3, which the position leaves alone.
    EXPECT_DOUBLE_EQ(segments[1][1].GetDouble(), 70);
    EXPECT_DOUBLE_EQ(segments[1][2].GetDouble(), 130);
    EXPECT_DOUBLE_EQ(segments[1][4].GetDouble(), 3);
    EXPECT_TRUE(childNamed(d, "menu")->operator[]("enabled").GetBool());
    EXPECT_FALSE(childNamed(d, "item")->operator[]("enabled").GetBool());
    EXPECT_EQ(childNamed(d, "busy")->operator[]("actions").GetInt(), 2);
    EXPECT_FALSE(childNamed(d, "busy")->operator[]("paused").GetBool());
    EXPECT_TRUE(childNamed(d, "still")->operator[]("paused").GetBool());
    EXPECT_DOUBLE_EQ(childNamed(d, "view")->operator[]("offset")[0].GetDouble(), -15);
    const auto& st = childNamed(d, "clip")->operator[]("stencil");
    // The stencil keeps its own position of (30, 40); the clipping node's (200, 100) is not added,
    // unlike for the segments above.
    EXPECT_DOUBLE_EQ(st["position"][0].GetDouble(), 30);
    EXPECT_DOUBLE_EQ(st["position"][1].GetDouble(), 40);
}

TEST(NodeSelector, FindsNodesByNameTagPathTypeFrameAndScreenInDrawingOrder) {
    test::Harness h;
    Scene* scene = Scene::create();
    auto* layer = Node::create();
    layer->setTag(5);
    scene->addChild(layer);
    auto* on = Sprite::create();
    // The rectangle gives the sprite a 20 by 20 area around (100, 100), well inside the screen.
    on->setTextureRect(Rect(0, 0, 20, 20));
    on->setPosition(100, 100);
    on->setTag(12);
    auto* off = Sprite::create();
    off->setTextureRect(Rect(0, 0, 20, 20));
    // Far to the right of the screen, so this one matches by tag and name but not with &visible.
    off->setPosition(2000, 100);
    off->setTag(12);
    auto* hidden = Sprite::create();
    hidden->setTag(12);
    hidden->setVisible(false);
    auto* outside = Node::create();
    outside->setTag(12);
    outside->setPosition(500, 700);  // above the screen
    // Added before the sibling with the lower z, so insertion order and drawing order differ.
    // Results that list `on` first show that z decides.
    layer->addChild(off, 1);
    layer->addChild(on, 0);  // drawn first: lower z
    layer->addChild(hidden, 2);
    // A direct child of the scene, so it matches tag 12 alone but not the path 5/12, whose parent
    // must have tag 5.
    scene->addChild(outside);
    on->setName("cookie");
    off->setName("cookie");
    h.run(scene);

    struct Case {
        const char* selector;
        std::vector<Node*> all;
    };
    // findAll ignores the #2 and still lists both cookies; the number matters to findNode alone.
    // In the path with *, the star stands for the layer's parent, which was given no tag.
    const Case cases[] = {
        {"@tag:12", {on, off, hidden, outside}},
        {"@tag:5/12", {on, off, hidden}},
        {"@tag:*/5/12", {on, off, hidden}},
        {"@tag:12&visible", {on}},
        {"@name:cookie", {on, off}},
        {"@name:cookie#2", {on, off}},
        {"@type:Sprite&tag:12", {on, off, hidden}},
        {"@name:nobody", {}},
    };
    for (const Case& c : cases) {
        std::string err;
        auto s = player::parseSelector(c.selector, err);
        // The selector is dereferenced on the next line, so a failed parse must end the test here.
        ASSERT_TRUE(s) << c.selector << ": " << err;
        EXPECT_EQ(player::findAll(h.scene(), *s), c.all) << c.selector;
    }
    std::string err;
    EXPECT_EQ(player::findNode(h.scene(), *player::parseSelector("@name:cookie#2", err)), off);
    // Numbers start at 1 and just two cookies exist, so #3 finds nothing rather than falling back
    // to the last match.
    EXPECT_EQ(player::findNode(h.scene(), *player::parseSelector("@name:cookie#3", err)), nullptr);
    EXPECT_EQ(player::findNode(h.scene(), *player::parseSelector("@name:cookie#1&visible", err)),
              on);
    // The number counts after the other conditions are applied: &visible leaves `on` alone, so #1
    // finds it and #2 finds nothing, although the second cookie exists.
    EXPECT_EQ(player::findNode(h.scene(), *player::parseSelector("@name:cookie#2&visible", err)),
              nullptr)
        << "only one cookie is on the screen";
    // A condition may also follow the number. The matches are on, off, hidden, and the second is
    // `off`.
    EXPECT_EQ(player::findNode(h.scene(), *player::parseSelector("@tag:12#2&type:Sprite", err)),
              off);
    Vec2 c = player::worldCentre(on);
    EXPECT_FLOAT_EQ(c.x, 100);
    EXPECT_FLOAT_EQ(c.y, 100);

    // Covers a missing @, empty or non-numeric values, an empty path step, an unknown kind, zero,
    // repeated or empty numbers, &visible's word used alone, and a tag too large for a 32-bit
    // integer. Each message must quote the whole selector.
    for (const char* bad :
         {"tag:1", "@", "@tag:", "@tag:a", "@tag:1//2", "@size:3", "@name:x#0", "@name:x#y",
          "@name:x#2#3", "@name:x#&visible", "@visible", "@tag:99999999999"}) {
        std::string why;
        EXPECT_FALSE(player::parseSelector(bad, why)) << bad;
        EXPECT_NE(why.find(bad), std::string::npos) << why;
    }
}
