/*
 * Turns script text into steps and supplies the lines they come from. parseStep splits a line into
 * words, picks the kind of step by the first one and lets small helpers consume the rest through
 * the shared index at. ScriptSource holds a queue of lines, filled at once from a file or by a
 * reader thread from standard input; next takes from its front. The queue and the end flag are
 * shared between threads, so both are touched under the mutex once the thread runs.
 */
#include "Script.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

namespace player {

namespace {
// Words of a line up to a comment: a word that starts with '#'.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) {
        // Only a word's first character counts: "tap 10 20 # ok" gives three words, while "a#b" is
        // kept whole.
        if (w[0] == '#') break;
        out.push_back(w);
    }
    return out;
}

// A number the player can represent: finite and within `limit` either side of zero.
bool number(const std::string& w, double limit, double& out) {
    // strtod does not reset errno on success, so it is cleared first. The whole word must be
    // consumed, so "12px" fails, as do "nan" and "1e999".
    errno = 0;
    char* end = nullptr;
    out = strtod(w.c_str(), &end);
    return !w.empty() && !*end && errno != ERANGE && std::isfinite(out) && std::fabs(out) <= limit;
}
}  // namespace

std::optional<Step> parseStep(const std::string& raw, int lineNo, std::string& error) {
    std::vector<std::string> w = words(raw);
    // A blank line or a comment also gives no step but leaves error alone, so the caller must
    // start with an empty error to tell it from a failure.
    if (w.empty()) return std::nullopt;
    Step s;
    s.line = lineNo;
    s.text = raw;
    const std::string& word = w[0];
    // Index of the next unread word, moved on by the helpers as they consume words. Whatever it
    // has not passed at the end is an error.
    size_t at = 1;
    auto fail = [&](const std::string& why) -> std::optional<Step> {
        error = "script line " + std::to_string(lineNo) + ": " + why + ": " + raw;
        return std::nullopt;
    };
    // A point is "X Y" or a node selector "@...".
    std::string why;
    auto point = [&](Point& p) {
        if (at < w.size() && w[at][0] == '@') {
            p.node = parseSelector(w[at++], why);
            return p.node.has_value();
        }
        double x = 0, y = 0;
        if (at + 1 >= w.size() || !number(w[at], kMaxCoordinate, x) ||
            !number(w[at + 1], kMaxCoordinate, y)) {
            why = "coordinates are numbers within " + std::to_string(int(kMaxCoordinate));
            return false;
        }
        at += 2;
        p.x = static_cast<float>(x);
        p.y = static_cast<float>(y);
        return true;
    };
    auto seconds = [&](double& out) {
        if (at >= w.size() || !number(w[at], kMaxStepSeconds, out) || out < 0) {
            why = "seconds are a number from 0 to " + std::to_string(int(kMaxStepSeconds));
            return false;
        }
        ++at;
        return true;
    };
    auto onePoint = [&](const std::string& what) -> std::optional<Step> {
        s.points.resize(1);
        if (!point(s.points[0])) return fail(what + " needs X Y or @node (" + why + ")");
        return std::optional<Step>(s);
    };
    if (word == "wait") {
        s.kind = Step::Kind::Wait;
        if (!seconds(s.seconds)) return fail("wait needs seconds (" + why + ")");
    } else if (word == "tap" || word == "down" || word == "move" || word == "up") {
        s.kind = word == "tap"    ? Step::Kind::Tap
                 : word == "down" ? Step::Kind::Down
                 : word == "move" ? Step::Kind::Move
                                  : Step::Kind::Up;
        if (!onePoint(word)) return std::nullopt;
    } else if (word == "touch") {
        std::string what = w.size() > 2 ? w[2] : "";
        double id = -1;
        // The range is checked before the cast, so the conversion to int cannot overflow; the
        // comparison then refuses an id such as 1.5.
        if (w.size() < 3 || !number(w[1], 1000, id) || id < 0 || id != static_cast<int>(id))
            return fail("touch needs ID (0 to 1000) down|move|up X Y");
        s.id = static_cast<int>(id);
        if (what == "down")
            s.kind = Step::Kind::Down;
        else if (what == "move")
            s.kind = Step::Kind::Move;
        else if (what == "up")
            s.kind = Step::Kind::Up;
        else
            return fail("touch needs down, move or up");
        at = 3;
        if (!onePoint("touch")) return std::nullopt;
    } else if (word == "drag") {
        s.kind = Step::Kind::Drag;
        s.points.resize(2);
        // The order of these tests matters, since each one starts at the word where the last one
        // stopped.
        if (!point(s.points[0]) || !point(s.points[1]) || !seconds(s.seconds))
            return fail("drag needs FROM TO SECONDS, each point X Y or @node (" + why + ")");
    } else if (word == "path") {
        s.kind = Step::Kind::Path;
        // Points until only the seconds are left.
        while (at + 1 < w.size()) {
            // "path 10 20 30 40 2" gives two points and leaves the 2. With "path 10 20 30 2" the
            // second point takes 30 and 2, and the step then fails for want of seconds.
            Point p;
            if (!point(p))
                return fail("path needs points X Y or @node, then SECONDS (" + why + ")");
            s.points.push_back(p);
        }
        if (s.points.size() < 2) return fail("path needs at least two points, then SECONDS");
        if (!seconds(s.seconds)) return fail("path needs SECONDS last (" + why + ")");
    } else if (word == "wait-until") {
        s.kind = Step::Kind::WaitUntil;
        std::string what = w.size() > 1 ? w[1] : "";
        if (w.size() < 4 || (what != "node" && what != "log" && what != "sound"))
            return fail("wait-until needs node @NODE, log TEXT or sound TEXT, then SECONDS");
        // Jumps to the last word, so that the text before it may have several words.
        at = w.size() - 1;
        if (!seconds(s.seconds)) return fail("wait-until needs a time-out last (" + why + ")");
        if (what == "node") {
            s.until = Step::Until::Node;
            if (w.size() != 4) return fail("wait-until node takes one @NODE");
            s.node = parseSelector(w[2], why);
            if (!s.node) return fail(why);
        } else {
            s.until = what == "log" ? Step::Until::Log : Step::Until::Sound;
            // The words are joined again by single spaces, so a run of spaces in the script does
            // not survive into the text looked for.
            for (size_t i = 2; i + 1 < w.size(); ++i)
                s.path += (i > 2 ? " " : "") + w[i];
        }
        return s;
    } else if (word == "key") {
        if (w.size() < 2 || w[1] != "back") return fail("only 'key back' is known");
        s.kind = Step::Kind::KeyBack;
        at = 2;
    } else if (word == "snapshot" || word == "dump") {
        s.kind = word == "snapshot" ? Step::Kind::Snapshot : Step::Kind::Dump;
        if (w.size() < 2) return fail(word + " needs a file name");
        s.path = w[1];
        at = 2;
    } else if (word == "host") {
        if (w.size() < 2 || w[1] != "end-video") return fail("only 'host end-video' is known");
        s.kind = Step::Kind::HostEndVideo;
        at = 2;
    } else if (word == "background") {
        s.kind = Step::Kind::Background;
    } else if (word == "foreground") {
        s.kind = Step::Kind::Foreground;
    } else if (word == "quit") {
        s.kind = Step::Kind::Quit;
    } else {
        return fail("unknown step '" + word + "'");
    }
    // Steps without arguments leave at on 1, so "background now" stops here at 'now'.
    if (at < w.size()) return fail("unexpected '" + w[at] + "'");
    return s;
}

std::unique_ptr<ScriptSource> ScriptSource::open(const std::string& path, std::string& error) {
    auto src = std::unique_ptr<ScriptSource>(new ScriptSource());
    if (path == "-") {
        ScriptSource* raw = src.get();
        src->_reader = std::thread([raw] {
            std::string line;
            while (std::getline(std::cin, line)) {
                // Locked only after the line has arrived, so next is not held up while input is
                // awaited.
                std::lock_guard<std::mutex> lock(raw->_mutex);
                raw->_lines.push_back(line);
            }
            std::lock_guard<std::mutex> lock(raw->_mutex);
            raw->_done = true;
        });
        return src;
    }
    std::ifstream in(path);
    if (!in) {
        error = "cannot open script " + path;
        return nullptr;
    }
    std::string line;
    while (std::getline(in, line))
        src->_lines.push_back(line);
    src->_done = true;
    return src;
}

ScriptSource::~ScriptSource() {
    if (_reader.joinable()) _reader.detach();  // standard input may never close
}

std::optional<std::string> ScriptSource::next(bool wait) {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (!_lines.empty()) {
                std::string l = _lines.front();
                _lines.pop_front();
                return l;
            }
            // Queued lines are handed out first, even after the end was reached. No value means
            // either the end or, without wait, nothing yet; exhausted tells which.
            if (_done || !wait) return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace player

namespace player {
bool ScriptSource::exhausted() {
    std::lock_guard<std::mutex> lock(_mutex);
    // The end flag alone is not enough, as lines may still be queued.
    return _done && _lines.empty();
}
}  // namespace player
