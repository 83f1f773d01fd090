#include "Script.h"

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

namespace player {

std::optional<Step> parseStep(const std::string& raw, int lineNo, std::string& error) {
    std::string line = raw.substr(0, raw.find('#'));
    std::istringstream in(line);
    std::string word;
    if (!(in >> word)) return std::nullopt;
    Step s;
    s.line = lineNo;
    auto fail = [&](const std::string& why) {
        error = "script line " + std::to_string(lineNo) + ": " + why + ": " + raw;
        return std::nullopt;
    };
    auto point = [&](float& x, float& y) { return static_cast<bool>(in >> x >> y); };
    if (word == "wait") {
        s.kind = Step::Kind::Wait;
        if (!(in >> s.seconds) || s.seconds < 0) return fail("wait needs seconds");
    } else if (word == "tap" || word == "down" || word == "move" || word == "up") {
        s.kind = word == "tap"    ? Step::Kind::Tap
                 : word == "down" ? Step::Kind::Down
                 : word == "move" ? Step::Kind::Move
                                  : Step::Kind::Up;
        if (!point(s.x, s.y)) return fail(word + " needs X Y");
    } else if (word == "touch") {
        std::string what;
        if (!(in >> s.id >> what) || s.id < 0) return fail("touch needs ID down|move|up X Y");
        if (what == "down")
            s.kind = Step::Kind::Down;
        else if (what == "move")
            s.kind = Step::Kind::Move;
        else if (what == "up")
            s.kind = Step::Kind::Up;
        else
            return fail("touch needs down, move or up");
        if (!point(s.x, s.y)) return fail("touch needs X Y");
    } else if (word == "drag") {
        s.kind = Step::Kind::Drag;
        if (!point(s.x, s.y) || !point(s.x2, s.y2) || !(in >> s.seconds))
            return fail("drag needs X1 Y1 X2 Y2 SECONDS");
    } else if (word == "key") {
        std::string k;
        if (!(in >> k) || k != "back") return fail("only 'key back' is known");
        s.kind = Step::Kind::KeyBack;
    } else if (word == "snapshot" || word == "dump") {
        s.kind = word == "snapshot" ? Step::Kind::Snapshot : Step::Kind::Dump;
        if (!(in >> s.path)) return fail(word + " needs a file name");
    } else if (word == "host") {
        std::string what;
        if (!(in >> what) || what != "end-video") return fail("only 'host end-video' is known");
        s.kind = Step::Kind::HostEndVideo;
    } else if (word == "background") {
        s.kind = Step::Kind::Background;
    } else if (word == "foreground") {
        s.kind = Step::Kind::Foreground;
    } else if (word == "quit") {
        s.kind = Step::Kind::Quit;
    } else {
        return fail("unknown step '" + word + "'");
    }
    std::string extra;
    if (in >> extra) return fail("unexpected '" + extra + "'");
    return s;
}

std::unique_ptr<ScriptSource> ScriptSource::open(const std::string& path, std::string& error) {
    auto src = std::unique_ptr<ScriptSource>(new ScriptSource());
    if (path == "-") {
        ScriptSource* raw = src.get();
        src->_reader = std::thread([raw] {
            std::string line;
            while (std::getline(std::cin, line)) {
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
            if (_done || !wait) return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace player

namespace player {
bool ScriptSource::exhausted() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _done && _lines.empty();
}
}  // namespace player
