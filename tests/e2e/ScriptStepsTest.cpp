// Script steps that find their nodes, move a finger along a polyline and wait for something to
// happen, played against the colour ride game (seed 7) headless.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "Process.h"
#include "Sandbox.h"

namespace {
using e2e::player;
using e2e::Sandbox;

// Returns the trace lines of one kind of event, in the order they were written. The match is a
// plain substring search, so it depends on the trace having no space after the colon. Tests that
// play several runs in one sandbox count the lines of the latest run, so they need each run to
// start the trace afresh.
std::vector<std::string> traceLines(const Sandbox& sb, const std::string& event) {
    std::vector<std::string> out;
    std::istringstream in(e2e::readFile(sb.path("trace.jsonl")));
    for (std::string line; std::getline(in, line);)
        if (line.find("\"ev\":\"" + event + "\"") != std::string::npos) out.push_back(line);
    return out;
}

// Gives NAN when the line has no such number. A comparison with NAN is false, so a missing field
// fails the expectation instead of passing as zero.
double field(const std::string& line, const std::string& name) {
    std::smatch m;
    std::regex re("\"" + name + "\":(-?[0-9.e+-]+)");
    return std::regex_search(line, m, re) ? std::stod(m[1]) : NAN;
}

struct Pt {
    double x, y;
};

// Reads the point a step or touch was resolved to; without a match both coordinates are NAN, for
// the same reason as in field().
Pt at(const std::string& line) {
    std::smatch m;
    std::regex re("\"at\":\\[(-?[0-9.e+-]+),(-?[0-9.e+-]+)\\]");
    if (!std::regex_search(line, m, re)) return {NAN, NAN};
    return {std::stod(m[1]), std::stod(m[2])};
}

// The friends are on the screen and the game takes touches.
const char* kRideReady = "wait-until node @tag:999&visible 30\nwait 1.2\n";
}  // namespace

TEST(ScriptSteps, TapAndDragFindTheirNodesWhenTheyRun) {
    Sandbox sb;
    // The tap picks up the first seated friend (a click); the drag carries the next seated one
    // to the first vehicle of the colour named, and each drag after finds the friend still
    // seated: four drags seat all four.
    std::string script = std::string(kRideReady) + "tap @tag:999\nwait 0.3\n";
    // The start selector is the same text in each drag and only the number after # changes, from 1
    // to 4. It has to be resolved when the step runs: resolved up front, all four would name the
    // same friend.
    for (int i = 1; i <= 4; ++i)
        script += "drag @tag:999&visible @type:SkeletonAnimation#" + std::to_string(i) +
                  " 0.5\nwait 0.3\n";
    // The dump comes after the last wait, so it shows the seats once the fourth drag has settled.
    script += "dump after.json\n";
    int rc = e2e::run(player(sb, {"--key", "Zubi01_01", "--script", sb.script(script)}),
                      sb.path("out"), 60);
    ASSERT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
    auto steps = traceLines(sb, "step");
    int yaho = 0, click = 0;
    // A sound can have trace lines of other types as well; counting the start lines alone counts
    // each playing once.
    for (const auto& s : traceLines(sb, "sound")) {
        if (s.find("\"type\":\"start\"") == std::string::npos) continue;
        yaho += s.find("_yaho.mp3") != std::string::npos;
        click += s.find("snd_click.mp3") != std::string::npos;
    }
    EXPECT_EQ(yaho, 4) << "every friend rode";
    EXPECT_EQ(click, 5) << "the tap and the four drags each picked a friend up";
    std::string dump = e2e::readFile(sb.path("after.json"));
    EXPECT_EQ(dump.find("\"tag\":999"), std::string::npos) << "no friend is left seated";

    // The resolved points are in the trace: the four drags start at four different friends.
    std::vector<double> starts;
    for (const auto& s : steps)
        if (s.find("\"step\":\"drag") != std::string::npos) starts.push_back(at(s).x);
    ASSERT_EQ(starts.size(), 4u);
    // std::unique drops only neighbouring duplicates, so the values are sorted first. It returns
    // the end of the list just when all four x values differ.
    std::sort(starts.begin(), starts.end());
    EXPECT_EQ(std::unique(starts.begin(), starts.end()), starts.end());
}

TEST(ScriptSteps, ANodeThatIsNotThereFailsTheRunNamingTheLine) {
    Sandbox sb;
    // The cases are a name that no node has, a drag whose start exists but whose target does not,
    // and an index past the last match.
    for (const char* step : {"tap @name:nobody", "drag @tag:999 @tag:424242 0.5",
                             "drag @type:SkeletonAnimation#99 100 100 0.5"}) {
        std::string script = std::string(kRideReady) + step + "\nwait 1\n";
        int rc = e2e::run(player(sb, {"--key", "Zubi01_01", "--script", sb.script(script)}),
                          sb.path("out"), 60);
        std::string out = e2e::readFile(sb.path("out"));
        // A step that fails while the script plays ends the run with 1; a script that is refused
        // ends it with 2, as the last test here expects.
        EXPECT_EQ(rc, 1) << step << "\n" << out;
        EXPECT_NE(out.find("script line 3: no node matches @"), std::string::npos) << out;
    }
}

TEST(ScriptSteps, PathMovesOneFingerAlongThePolylineAtAnEvenPace) {
    Sandbox sb;
    // A sketch-like stroke with uneven segments and sharp turns.
    const std::vector<Pt> sketch = {{100, 100}, {300, 120}, {320, 300}, {150, 320}, {160, 480}};
    std::string step = "path";
    // The points are whole numbers, so the casts lose nothing and keep the script text short: 100
    // and not 100.000000.
    for (const Pt& p : sketch)
        step += " " + std::to_string(int(p.x)) + " " + std::to_string(int(p.y));
    int rc = e2e::run(
        player(sb, {"--key", "Zubi01_01", "--script", sb.script("wait 0.5\n" + step + " 1\n")}),
        sb.path("out"), 60);
    ASSERT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
    auto touches = traceLines(sb, "touch");
    // The loop below takes the first and last entries as the down and the up, so a wrong count has
    // to stop the test here.
    ASSERT_EQ(touches.size(), 62u) << "down, a move on each of 60 frames, up";
    EXPECT_NE(touches.front().find("\"phase\":\"down\""), std::string::npos);
    EXPECT_NE(touches.back().find("\"phase\":\"up\""), std::string::npos);
    Pt first = at(touches.front()), last = at(touches.back());
    EXPECT_NEAR(first.x, 100, 0.01);
    EXPECT_NEAR(first.y, 100, 0.01);
    EXPECT_NEAR(last.x, 160, 0.01);
    EXPECT_NEAR(last.y, 480, 0.01);

    // Each move lies on the polyline, one sixtieth of its length further along than the last.
    std::vector<double> lengths = {0};
    // lengths[i] is the distance along the stroke from its start to point i. The first two
    // segments are about 201.0 and 181.1 long, so lengths[2] is about 382.1; the whole stroke is
    // about 713.6.
    for (size_t i = 1; i < sketch.size(); ++i)
        lengths.push_back(lengths.back() +
                          std::hypot(sketch[i].x - sketch[i - 1].x, sketch[i].y - sketch[i - 1].y));
    double total = lengths.back();
    // Leaving out the down and the up makes k the number of the move, 1 to 60. Move 30 should be
    // about 356.8 along, which is on the second segment near (317.2, 274.8).
    for (size_t k = 1; k + 1 < touches.size(); ++k) {
        Pt p = at(touches[k]);
        double best = 1e9, along = 0;
        for (size_t i = 1; i < sketch.size(); ++i) {
            Pt a = sketch[i - 1], b = sketch[i];
            double len = lengths[i] - lengths[i - 1];
            // Projects the touch onto the segment: u is 0 at a and 1 at b.
            double u = ((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / (len * len);
            // Without the clamp, a touch could match the endless line through a segment at a place
            // the stroke does not reach.
            u = std::fmin(1, std::fmax(0, u));
            double d = std::hypot(a.x + (b.x - a.x) * u - p.x, a.y + (b.y - a.y) * u - p.y);
            // At a corner two segments are equally near, but both give the same distance along the
            // stroke, so it does not matter which one is kept.
            if (d < best) best = d, along = lengths[i - 1] + u * len;
        }
        EXPECT_LT(best, 0.05) << "move " << k << " is off the stroke";
        EXPECT_NEAR(along, total * static_cast<double>(k) / 60, 0.05) << "move " << k;
    }
}

TEST(ScriptSteps, WaitUntilEndsWhenItsConditionIsMetAndFailsTheRunAfterItsTimeOut) {
    Sandbox sb;
    struct Case {
        const char* step;
        int rc;
    };
    // The narration of the colour starts a second into the game, the friends fade in, and the
    // router logs the key on the first frame.
    const Case cases[] = {
        {"wait-until sound narr_bus_ 20", 0},           {"wait-until node @tag:999&visible 20", 0},
        {"wait-until log gameKey === Zubi01_01 20", 0}, {"wait-until sound no_such_sound.mp3 2", 1},
        {"wait-until node @name:nobody 2", 1},          {"wait-until log no such line 2", 1}};
    // The snapshot after the wait shows whether the script went on: one is expected if the
    // condition was met, none if the wait failed.
    for (const Case& c : cases) {
        int rc = e2e::run(player(sb, {"--key", "Zubi01_01", "--script",
                                      sb.script(std::string(c.step) + "\nsnapshot met.png\n")}),
                          sb.path("out"), 60);
        std::string out = e2e::readFile(sb.path("out"));
        EXPECT_EQ(rc, c.rc) << c.step << "\n" << out;
        auto snapshots = traceLines(sb, "snapshot");
        if (c.rc == 0) {
            ASSERT_EQ(snapshots.size(), 1u) << c.step;
            EXPECT_GT(field(snapshots[0], "t"), 0) << c.step << ": it waited";
            EXPECT_LT(field(snapshots[0], "t"), 20) << c.step << ": it did not wait out its time";
        } else {
            EXPECT_TRUE(snapshots.empty()) << c.step;
            EXPECT_NE(out.find("script line 1: not met within 2 s"), std::string::npos) << out;
            std::string trace = e2e::readFile(sb.path("trace.jsonl"));
            // The search starts before the newline that ends the file, so it finds the one in
            // front of the last line. For "a\nb\n" it starts at index 2, finds index 1 and yields
            // "b\n". With a single line, npos + 1 is 0 and the whole text is taken.
            std::string lastLine = trace.substr(trace.rfind('\n', trace.size() - 2) + 1);
            // The last event is at the time-out itself, so the run stops there and does not play
            // on.
            EXPECT_NEAR(field(lastLine, "t"), 2, 0.05) << c.step;
        }
    }
}

TEST(ScriptSteps, NumbersThePlayerCannotRepresentAreRefusedWithTheirLine) {
    Sandbox sb;
    // These are numbers too large for a time, a coordinate or a finger, values that are not
    // finite, a negative duration, and selectors whose tag or index is malformed.
    for (const char* step : {"wait 1e30", "drag 1 2 3 4 1e12", "tap 1e300 5", "wait nan",
                             "wait inf", "path 1 2 3 4 -1", "touch 99999999999 down 1 2",
                             "wait-until log x 1e9", "tap @tag:1/x", "tap @name:a#0"}) {
        int rc = e2e::run(player(sb, {"--key", "Zubi01_01", "--script",
                                      sb.script(std::string("wait 0.1\n") + step + "\n")}),
                          sb.path("out"), 20);
        std::string out = e2e::readFile(sb.path("out"));
        EXPECT_EQ(rc, 2) << step << "\n" << out;
        EXPECT_NE(out.find("script line 2: "), std::string::npos) << step << "\n" << out;
    }
}
