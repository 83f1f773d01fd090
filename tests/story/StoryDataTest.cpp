// The page-file reader: what a good page turns into, and what bad pages lose (always logged,
// never a crash).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Log.h"
#include "content/StoryData.h"

using namespace pn::story;

namespace {

// Page height passed to every parse here. The page files measure y downward from the top, the
// records upward from the bottom, so most vertical expectations below are H minus the file's
// value.
constexpr float H = 614;

// Collects log lines while alive.
struct LogCapture {
    // The sink holds this object's address and appends to its lines, so a capture must stay where
    // it was built: a copy would receive no lines and would remove the same sink id a second time.
    LogCapture() {
        id = pn::addLogSink([this](const std::string& l) { lines.push_back(l); });
    }
    // Removing the sink here ends the capture with the scope. Left registered, it would write into
    // a destroyed vector on the next log line.
    ~LogCapture() { pn::removeLogSink(id); }
    // Matches a fragment anywhere in a line, so the tests don't depend on the full wording or on
    // any prefix the logger adds.
    bool has(const std::string& s) const {
        for (const auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    }
    int id = 0;
    std::vector<std::string> lines;
};

// One page that uses most of the format at once. The entries differ on purpose: fox spells out
// nearly all its fields, while bird leaves out runY, runAfter and runVar and gives empty strings,
// so defaults and explicit empties can be told apart.
const char* kFullPage = R"({
  "total": 5, "music": 2, "effect": "wind", "effectOnce": "bell", "text1": "hello",
  "back": "back_1.jpg", "backVar": 1, "backSpeed": 20, "weather": 2, "weatherVar": 150,
  "backZoom": 1.5, "backZoomTime": 2, "backZoomJump": 3, "backZoomMove": 9,
  "char": {
    "show": {"name": "heart", "x": 10, "y": 20, "z": 0},
    "0": {"name": "fox", "x": 100, "y": 200, "z": 1, "first": "stand", "firstVar": -1,
          "second": "jump", "secondVar": 3, "type": 4, "zoom": 3, "zoomVar": 1,
          "runX": 50, "runY": 10, "runTime": 2, "runDelay": 0.5, "runAfter": "stand", "runVar": 6,
          "runEffect": "step",
          "a_runX": 30, "a_runY": 5, "a_runTime": 1, "a_runAfter": "", "a_runVar": 0,
          "a_target": [2, "happy", 0, "x", 1, "sad", 1, 0],
          "move": [600, 100, 900, 300],
          "drag": {"effect": "grab", "target": 1, "charData": [1, 2], "removeData": [2, -1],
                   "special": 0, "action": "happy", "actionVar": 2, "dragAction": "walk"}},
    "1": {"name": "bird", "x": 700, "y": 100.5, "z": 0, "first": "fly", "firstVar": 3,
          "second": "", "secondVar": 0, "type": 0, "effect": "",
          "a_targetMove": [1, "catch", 0, "ball", 5, 6, 0, 0.5, 10, 20, 1, null],
          "runX": -40, "runTime": 1, "repeat": true},
    "3": {"name": "never", "x": 0, "y": 0, "z": 1, "first": "a", "firstVar": 0,
          "second": "b", "secondVar": 0, "type": 0}
  },
  "sprite": {
    "0": {"name": "cloud.png", "x": 5, "y": 6, "z": 0, "action": 1, "distanceY": 40,
          "actionDuration": 2, "motion": 2},
    "1": {"name": "lamp.png", "x": 850, "y": 300, "z": 2,
          "drag": {"targetRect": [10, 20, 100, 50], "charData": [1], "special": 1}}
  },
  "touch": {
    "0": {"index": 0, "action": "walk", "actionVar": 4, "left": 380, "top": 250, "right": 650,
          "bottom": 540}
  }
})";

// Walks the record in the order of the page text. The ASSERTs guard what follows them: a vector's
// size is settled before it is indexed, and a has flag before the fields that mean something only
// when it is set.
TEST(StoryData, FullPageBecomesRecords) {
    PageData p = parsePage(kFullPage, H, "full");
    ASSERT_TRUE(p.parsed);
    EXPECT_EQ(p.total, 5);
    EXPECT_EQ(p.music, 2);
    EXPECT_EQ(p.effect, "wind");
    EXPECT_EQ(p.effectOnce, "bell");
    EXPECT_TRUE(p.hasText);
    EXPECT_EQ(p.text, "hello");
    EXPECT_EQ(p.back, "back_1.jpg");
    EXPECT_EQ(p.backVar, 1);
    EXPECT_FLOAT_EQ(p.backSpeed, 20);
    EXPECT_EQ(p.weather, 2);
    ASSERT_TRUE(p.hasWeatherVar);
    EXPECT_EQ(p.weatherVar, 150);
    ASSERT_TRUE(p.hasBackZoom);
    EXPECT_FLOAT_EQ(p.backZoom, 1.5f);
    EXPECT_FLOAT_EQ(p.backZoomTime, 2);
    EXPECT_EQ(p.backZoomJump, 3);

    ASSERT_TRUE(p.show.present);
    EXPECT_EQ(p.show.name, "heart");
    // Positions of "show" and of characters are flipped and then lowered by one more unit: 614 -
    // 20 - 1 = 593. Areas such as the wander box and the tap regions are flipped without that
    // extra unit.
    EXPECT_EQ(p.show.pos, pn::Vec2(10, H - 20 - 1));

    // "3" comes after a missing "2": reading stops at the gap.
    ASSERT_EQ(p.characters.size(), 2u);
    const CharacterData& fox = p.characters[0];
    EXPECT_EQ(fox.name, "fox");
    // 614 - 200 - 1 = 413.
    EXPECT_EQ(fox.pos, pn::Vec2(100, H - 200 - 1));
    EXPECT_EQ(fox.effect, "fox");  // defaults to the name
    EXPECT_EQ(fox.type, 4);
    ASSERT_TRUE(fox.hasZoom);
    EXPECT_FLOAT_EQ(fox.zoom, 3);
    ASSERT_TRUE(fox.hasRun);
    EXPECT_EQ(fox.runOffset, pn::Vec2(50, -10));  // the file's y runs downward
    EXPECT_FLOAT_EQ(fox.runDelay, 0.5f);
    EXPECT_EQ(fox.runVar, 6);
    // "repeat" is absent from fox, and absence means a single run.
    EXPECT_FALSE(fox.repeat);
    EXPECT_EQ(fox.runEffect, "step");
    ASSERT_TRUE(fox.hasTapRun);
    EXPECT_EQ(fox.tapRunBy, pn::Vec2(30, -5));
    EXPECT_EQ(fox.tapRunAfter, "");
    // "a_target" is a flat array read in groups of four, so its eight values give two targets: [2,
    // "happy", 0, "x"] and [1, "sad", 1, 0]. The last value of a group may be a string or a number
    // without costing the group.
    ASSERT_EQ(fox.targets.size(), 2u);
    EXPECT_EQ(fox.targets[0].character, 1);  // counted from 1 in the file
    EXPECT_EQ(fox.targets[0].animation, "happy");
    EXPECT_EQ(fox.targets[1].character, 0);
    EXPECT_EQ(fox.targets[1].mode, 1);
    ASSERT_TRUE(fox.hasMove);
    // "move" lists left, top, right, bottom. With [600, 100, 900, 300] the top becomes 514 and the
    // bottom 314, so after the flip top is the larger of the two.
    EXPECT_FLOAT_EQ(fox.moveLeft, 600);
    EXPECT_FLOAT_EQ(fox.moveRight, 900);
    EXPECT_FLOAT_EQ(fox.moveTop, H - 100);
    EXPECT_FLOAT_EQ(fox.moveBottom, H - 300);
    ASSERT_TRUE(fox.hasDrag);
    // Unlike the character numbers in "charData", "target" is stored as written, with no shift to
    // a zero-based index.
    EXPECT_EQ(fox.drag.target, 1);
    EXPECT_FALSE(fox.drag.isTapTrigger);
    // "charData" counts characters from 1 and is shifted to indices, so [1, 2] becomes {0, 1}.
    // "removeData" keeps the file's numbers because its entries can be negative; code that uses
    // both lists must not treat them as the same kind of number.
    EXPECT_EQ(fox.drag.charData, (std::vector<int>{0, 1}));
    EXPECT_EQ(fox.drag.removeData, (std::vector<int>{2, -1}));
    EXPECT_EQ(fox.drag.action, "happy");
    EXPECT_EQ(fox.drag.actionVar, 2);
    EXPECT_TRUE(fox.drag.hasDragAction);
    EXPECT_EQ(fox.drag.dragAction, "walk");
    EXPECT_TRUE(fox.drag.hasEffect);

    const CharacterData& bird = p.characters[1];
    EXPECT_EQ(bird.firstVar, 3);
    EXPECT_EQ(bird.second, "");
    EXPECT_EQ(bird.effect, "");  // an explicit empty stem stays empty
    // Fractions survive the flip: 614 - 100.5 - 1 = 512.5.
    EXPECT_FLOAT_EQ(bird.pos.y, H - 100.5f - 1);
    // runX and runTime are enough for an entry run. The missing runY counts as 0, and the missing
    // runAfter and runVar don't cancel it.
    ASSERT_TRUE(bird.hasRun);
    EXPECT_TRUE(bird.repeat);
    EXPECT_EQ(bird.runOffset, pn::Vec2(-40, 0));
    // "a_targetMove" is read in groups of twelve and feeds the same list as "a_target"; the throws
    // flag tells the two kinds apart. The null that closes this group is accepted.
    ASSERT_EQ(bird.targets.size(), 1u);
    const RunTarget& throwTarget = bird.targets[0];
    EXPECT_TRUE(throwTarget.throws);
    EXPECT_EQ(throwTarget.prop, "ball");
    // The prop's position is kept as written, 5 and 6, with no flip. In the same group the run
    // offset does have its y negated, from 20 to -20.
    EXPECT_EQ(throwTarget.propPos, pn::Vec2(5, 6));
    EXPECT_EQ(throwTarget.jumpHeight, 0);
    EXPECT_FLOAT_EQ(throwTarget.actionTime, 0.5f);
    EXPECT_EQ(throwTarget.run, pn::Vec2(10, -20));

    ASSERT_EQ(p.props.size(), 2u);
    EXPECT_EQ(p.props[0].action, 1);
    // A distance, not a position, so it is not flipped.
    EXPECT_FLOAT_EQ(p.props[0].distanceY, 40);
    EXPECT_EQ(p.props[0].motion, 2);
    ASSERT_TRUE(p.props[1].hasDrag);
    const DragInfo& lamp = p.props[1].drag;
    EXPECT_TRUE(lamp.hasTargetRect);
    EXPECT_TRUE(lamp.isTapTrigger);  // a drop area on a prop makes a tap trigger
    // The file gives left, top, width and height, while the stored rectangle starts at its lower
    // edge. Both the top and the height are therefore subtracted: 614 - 20 - 50 = 544.
    EXPECT_EQ(lamp.targetRect, pn::Rect(10, 614 - 20 - 50, 100, 50));
    EXPECT_TRUE(lamp.removeData.empty());  // optional on props
    EXPECT_EQ(lamp.special, 1);

    ASSERT_EQ(p.touches.size(), 1u);
    const TouchRegion& t = p.touches[0];
    // The region spans x 380 to 650 and, once flipped, y 74 to 364. The point at y 200 lies
    // inside; the one at y 400 is above the top edge.
    EXPECT_FLOAT_EQ(t.top, H - 250);
    EXPECT_FLOAT_EQ(t.bottom, H - 540);
    EXPECT_TRUE(t.contains(pn::Vec2(500, 200)));
    EXPECT_FALSE(t.contains(pn::Vec2(500, 400)));
}

// Leaving out optional parts is normal and must not be logged; the bad pages below rely on a log
// line meaning a real fault.
TEST(StoryData, MinimalPageHasOnlyItsBackground) {
    LogCapture logs;
    PageData p = parsePage(
        R"({"total": 2, "music": 1, "back": "b.jpg", "backVar": 0, "weather": 0})", H, "min");
    ASSERT_TRUE(p.parsed);
    EXPECT_FALSE(p.hasText);
    EXPECT_FALSE(p.show.present);
    EXPECT_TRUE(p.characters.empty());
    EXPECT_TRUE(p.props.empty());
    EXPECT_TRUE(p.touches.empty());
    EXPECT_TRUE(p.effect.empty());
    // The message after << is evaluated only when the expectation fails, so front() is never
    // called on an empty list.
    EXPECT_TRUE(logs.lines.empty()) << logs.lines.front();
}

// Each bad page loses what the fault touches, keeps the rest and logs why.
TEST(StoryData, BadPagesAreLoggedAndSkipped) {
    // One row per fault: the page text, a fragment that must appear in the log, and a check of
    // what is left. The text is a std::string because many rows are joined from the shared pieces
    // below.
    struct Case {
        const char* what;
        std::string json;
        const char* log;
        std::function<void(const PageData&)> check;
    };
    // Valid required fields without the opening brace and without "backVar". The trailing comma
    // lets each row append its own "backVar" and whatever it wants to break.
    const std::string head = R"("total": 3, "music": 1, "back": "b.jpg", "weather": 0, )";
    // The fields of a valid character without its braces, so a row can add one faulty field and
    // show that the character itself survives.
    const std::string good =
        R"("name": "a", "x": 1, "y": 2, "z": 1, "first": "f", "firstVar": -1, "second": "s",
           "secondVar": 0, "type": 0)";
    // The rows follow a few patterns: a faulty required field drops its whole entry, a faulty
    // optional part drops only that part, and a zero duration that would loop without end is
    // raised to kMinDuration.
    const std::vector<Case> cases = {
        {"not JSON", "{\"total\": ", "not JSON",
         [](const PageData& p) {
             EXPECT_FALSE(p.parsed);
             EXPECT_EQ(p.total, 2);  // this page (2) is then the last
         }},
        {"not an object", "[1, 2]", "not a JSON object",
         [](const PageData& p) { EXPECT_FALSE(p.parsed); }},
        {"no total", R"({"music": 1, "back": "b.jpg", "backVar": 0, "weather": 0})",
         "\"total\" is missing", [](const PageData& p) { EXPECT_EQ(p.total, 2); }},
        {"total of the wrong type",
         R"({"total": "3", "music": 1, "back": "b.jpg", "backVar": 0, "weather": 0})",
         "\"total\" is not a whole number", [](const PageData& p) { EXPECT_EQ(p.total, 2); }},
        {"scroll without speed", "{" + head + R"("backVar": 1})", "\"backSpeed\" is missing",
         [](const PageData& p) { EXPECT_EQ(p.backVar, 0); }},
        {"scroll of zero seconds", "{" + head + R"("backVar": 2, "backSpeed": 0})",
         "would spin the scroll",
         [](const PageData& p) {
             // A zero speed keeps the scroll mode and raises the value, whereas the missing speed
             // in the row above turns the mode back to 0.
             EXPECT_EQ(p.backVar, 2);
             EXPECT_FLOAT_EQ(p.backSpeed, kMinDuration);
         }},
        {"vertical loop of zero seconds", "{" + head + R"("backVar": 4, "backTime": 0})",
         "would spin the scroll",
         [](const PageData& p) { EXPECT_FLOAT_EQ(p.backTime, kMinDuration); }},
        {"unknown weather", R"({"total": 3, "music": 1, "back": "b", "backVar": 0, "weather": 9})",
         "not a weather", [](const PageData& p) { EXPECT_EQ(p.weather, 0); }},
        {"character without a name",
         "{" + head + R"("backVar": 0, "char": {"0": {"x": 1, "y": 2, "z": 1, "first": "f",
           "firstVar": -1, "second": "s", "secondVar": 0, "type": 0}, "1": {)" +
             good + "}}}",
         "character skipped",
         [](const PageData& p) {
             // A faulty entry does not end the reading as a missing number does. The entry
             // numbered "1" is still read and lands at index 0, so after a skip the index no
             // longer equals the number in the file.
             ASSERT_EQ(p.characters.size(), 1u);
             EXPECT_EQ(p.characters[0].name, "a");
         }},
        {"character x of the wrong type",
         "{" + head + R"("backVar": 0, "char": {"0": {"name": "a", "x": "1", "y": 2, "z": 1,
           "first": "f", "firstVar": -1, "second": "s", "secondVar": 0, "type": 0}}})",
         "\"x\" is not a number", [](const PageData& p) { EXPECT_TRUE(p.characters.empty()); }},
        {"run without its time",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "runX": 10, "runY": 0, "runAfter": "", "runVar": 0}}})",
         "entry run ignored",
         [](const PageData& p) {
             // Only the run is lost; the character stays on the page.
             ASSERT_EQ(p.characters.size(), 1u);
             EXPECT_FALSE(p.characters[0].hasRun);
         }},
        {"repeating walk of zero seconds",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "runX": 10, "runTime": 0, "repeat": 1}}})",
         "would spin",
         [](const PageData& p) {
             ASSERT_EQ(p.characters.size(), 1u);
             EXPECT_FLOAT_EQ(p.characters[0].runTime, kMinDuration);
         }},
        {"incomplete target groups",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "a_target": [1, "a", 0, 0, 2, "b"]}}})",
         "incomplete group",
         [](const PageData& p) {
             // Six values make one full group and two left over. The full group is kept and the
             // remainder dropped.
             ASSERT_EQ(p.characters.size(), 1u);
             ASSERT_EQ(p.characters[0].targets.size(), 1u);
             EXPECT_EQ(p.characters[0].targets[0].animation, "a");
         }},
        {"target group of the wrong types",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "a_target": ["1", "a", 0, 0, 0, "b", 1, 0, 2, "c", 1, 0]}}})",
         "wrong type",
         [](const PageData& p) {
             // Of three groups the first has its number as a string and the second names character
             // 0, which doesn't exist when counting from 1. Only "c" remains, so a bad group
             // doesn't stop the ones after it.
             ASSERT_EQ(p.characters[0].targets.size(), 1u);
             EXPECT_EQ(p.characters[0].targets[0].animation, "c");
         }},
        {"wander box too short",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good + R"(, "move": [1, 2, 3]}}})",
         "wandering ignored", [](const PageData& p) { EXPECT_FALSE(p.characters[0].hasMove); }},
        {"drag without target",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "drag": {"charData": [1], "removeData": [], "special": 2}}}})",
         "\"target\" is missing", [](const PageData& p) { EXPECT_FALSE(p.characters[0].hasDrag); }},
        {"removeData with zero",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "drag": {"target": 0, "charData": [0, 1], "removeData": [0, 1], "special": 2}}}})",
         "value 0 names nothing",
         [](const PageData& p) {
             // The same [0, 1] ends differently in each list: the 0 is dropped from both, then the
             // 1 stays 1 here but becomes index 0 in charData.
             const DragInfo& d = p.characters[0].drag;
             EXPECT_EQ(d.removeData, (std::vector<int>{1}));
             EXPECT_EQ(d.charData, (std::vector<int>{0}));  // 0 is no character number
         }},
        {"prop loop of zero seconds",
         "{" + head + R"("backVar": 0, "sprite": {"0": {"name": "p.png", "x": 1, "y": 1, "z": 1,
           "action": 1, "distanceY": 10, "actionDuration": 0}}})",
         "would spin a loop",
         [](const PageData& p) { EXPECT_FLOAT_EQ(p.props[0].actionDuration, kMinDuration); }},
        {"prop scroll without background speed",
         "{" + head + R"("backVar": 0, "sprite": {"0": {"name": "p.png", "x": 1, "y": 1, "z": 1,
           "action": 2}}})",
         "needs the page's \"backSpeed\"",
         [](const PageData& p) { EXPECT_EQ(p.props[0].action, 0); }},
        {"tap region with a negative index",
         "{" + head + R"("backVar": 0, "touch": {"0": {"index": -1, "action": "a",
           "actionVar": 0, "left": 0, "top": 0, "right": 9, "bottom": 9}}})",
         "names no character", [](const PageData& p) { EXPECT_TRUE(p.touches.empty()); }},
        {"tap region without a side",
         "{" + head + R"("backVar": 0, "touch": {"0": {"index": 0, "action": "a",
           "actionVar": 0, "left": 0, "top": 0, "right": 9}}})",
         "tap region skipped", [](const PageData& p) { EXPECT_TRUE(p.touches.empty()); }},
        {"jump height far beyond any number",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "a_targetMove": [1, "a", 0, "ball", 5, 6, 3e82, 0.5, 10, 20, 1, 0,
                                  1, "b", 0, "ball", 5, 6, 40, 0.5, 10, 20, 1, 0]}}})",
         "jump height 3e+82 is out of range",
         [](const PageData& p) {
             // 3e82 is a valid JSON number but exceeds even a float, so its group is dropped while
             // the next one, with height 40, is kept. The row below uses -3e9, which a float can
             // hold but a 32-bit int cannot.
             ASSERT_EQ(p.characters[0].targets.size(), 1u);
             EXPECT_EQ(p.characters[0].targets[0].animation, "b");
             EXPECT_EQ(p.characters[0].targets[0].jumpHeight, 40);
         }},
        {"jump height beyond a whole number",
         "{" + head + R"("backVar": 0, "char": {"0": {)" + good +
             R"(, "a_targetMove": [1, "a", 0, "ball", 5, 6, -3e9, 0.5, 10, 20, 1, 0]}}})",
         "out of range", [](const PageData& p) { EXPECT_TRUE(p.characters[0].targets.empty()); }},
        {"position beyond any picture",
         "{" + head + R"("backVar": 0, "char": {"0": {"name": "a", "x": 1e300, "y": 2, "z": 1,
           "first": "f", "firstVar": -1, "second": "s", "secondVar": 0, "type": 0}}})",
         "\"x\" is out of range", [](const PageData& p) { EXPECT_TRUE(p.characters.empty()); }},
        {"page count beyond a whole number",
         R"({"total": 1e10, "music": 1, "back": "b.jpg", "backVar": 0, "weather": 0})",
         "\"total\" is out of range", [](const PageData& p) { EXPECT_EQ(p.total, 2); }},
        {"numbered entry that is not an object",
         "{" + head + R"("backVar": 0, "char": {"0": 5, "1": {)" + good + "}}}",
         "not an object, skipped", [](const PageData& p) { EXPECT_EQ(p.characters.size(), 1u); }},
    };
    for (const Case& c : cases) {
        // Names the row in any failure, including those raised inside its check function, whose
        // own line would not tell which page was parsed.
        SCOPED_TRACE(c.what);
        // A fresh capture for each row, so a line logged by an earlier page cannot satisfy this
        // one.
        LogCapture logs;
        // The last argument is the number of the page being read. It stands in for "total" when
        // that is missing or unusable, which is why those rows expect 2 although the shared head
        // says 3.
        PageData p = parsePage(c.json, H, c.what, 2);
        EXPECT_TRUE(logs.has(c.log)) << "expected a log line with: " << c.log;
        // Runs even if the log line was not found, so one pass reports both kinds of failure. An
        // ASSERT inside a check leaves only that function, and the loop goes on to the next row.
        c.check(p);
    }
}

}  // namespace
