/*
 * Turns the JSON text of one story page into a PageData, tolerating bad data: an unusable part is
 * logged and left out or given a fallback, and the rest of the page still loads. readPage loads
 * the text and hands it to parsePage, which wraps each object in an Entry and gives it to the
 * reader for characters, props or tap regions. Entry's getters pass numbers through the
 * range-checked conversions and do the logging. Page settings are read before the props, because a
 * prop's action can depend on the page's scroll speed. File coordinates grow downward, so heights
 * are flipped as they are stored.
 */
#include "content/StoryData.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "base/Log.h"
#include "platform/FileUtils.h"

using pn::log;
using rapidjson::Value;

namespace pn::story {

namespace {

// The drop areas are measured in the design area, whatever the window.
constexpr float kDesignHeight = 614;
// Caps the numbered entries of one object at keys "0" to "99", so a key takes at most three bytes
// with its terminator.
constexpr int kMaxEntries = 100;

// Every number is checked against the range of the type it becomes before it is converted.
enum class Num { Ok, WrongType, OutOfRange };

// A value written as 3.0 is accepted as 3, 3.5 is WrongType and 3000000000 is OutOfRange. On
// failure out keeps its old value, which callers rely on for their defaults.
Num toInt(const Value& v, int& out) {
    if (v.IsInt()) {
        out = v.GetInt();
        return Num::Ok;
    }
    if (!v.IsNumber()) return Num::WrongType;
    const double d = v.GetDouble();
    if (std::isfinite(d) && std::floor(d) != d) return Num::WrongType;
    // The test is written as a negation so that a NaN, for which every comparison is false, is
    // refused too. Converting an out-of-range double to int would be undefined.
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        return Num::OutOfRange;
    out = static_cast<int>(d);
    return Num::Ok;
}

// A number of which only the whole part is used.
Num toWholePart(const Value& v, int& out) {
    if (!v.IsNumber()) return Num::WrongType;
    // Truncating before the range test makes 12.9 into 12 and -0.5 into 0, and lets 2147483647.5
    // pass as the largest int.
    const double d = std::trunc(v.GetDouble());
    if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
        return Num::OutOfRange;
    out = static_cast<int>(d);
    return Num::Ok;
}

Num toFloat(const Value& v, float& out) {
    if (!v.IsNumber()) return Num::WrongType;
    const double d = v.GetDouble();
    // A double can exceed what a float holds, and that conversion would be undefined. The negated
    // comparison refuses NaN as well.
    if (!(std::fabs(d) <= std::numeric_limits<float>::max())) return Num::OutOfRange;
    out = static_cast<float>(d);
    return Num::Ok;
}

bool asInt(const Value& v, int& out) {
    return toInt(v, out) == Num::Ok;
}

bool asFloat(const Value& v, float& out) {
    return toFloat(v, out) == Num::Ok;
}

// Key access with logging: `where` names the entry in log lines ("page 2 char 1").
class Entry {
  public:
    // obj must be a JSON object, since FindMember requires one. The callers ensure it by checking
    // IsObject or by going through getObject.
    Entry(const Value& obj, std::string where) : _obj(obj), _where(std::move(where)) {}

    bool has(const char* key) const { return _obj.HasMember(key); }
    const std::string& where() const { return _where; }

    // False when absent (logged when `required`) or of the wrong type (always logged).
    bool getInt(const char* key, int& out, bool required) const {
        // A failed read leaves out untouched in this getter and the two below, so callers either
        // preset the variable or assign a fallback when they get false.
        const Value* v = member(key, required);
        if (!v) return false;
        return checked(toInt(*v, out), key, "a whole number");
    }
    bool getFloat(const char* key, float& out, bool required) const {
        const Value* v = member(key, required);
        if (!v) return false;
        return checked(toFloat(*v, out), key, "a number");
    }
    bool getString(const char* key, std::string& out, bool required) const {
        const Value* v = member(key, required);
        if (!v) return false;
        if (v->IsString()) {
            // The length is passed along so that a string with an embedded zero character is not
            // cut short.
            out.assign(v->GetString(), v->GetStringLength());
            return true;
        }
        log("%s: \"%s\" is not a string", _where.c_str(), key);
        return false;
    }
    const Value* getArray(const char* key, bool required) const {
        const Value* v = member(key, required);
        if (!v) return nullptr;
        if (v->IsArray()) return v;
        log("%s: \"%s\" is not an array", _where.c_str(), key);
        return nullptr;
    }
    const Value* getObject(const char* key, bool required) const {
        const Value* v = member(key, required);
        if (!v) return nullptr;
        if (v->IsObject()) return v;
        log("%s: \"%s\" is not an object", _where.c_str(), key);
        return nullptr;
    }
    void missing(const char* key) const {
        log("%s: required key \"%s\" is missing", _where.c_str(), key);
    }

  private:
    // Turns a conversion result into the getters' bool and logs the reason; kind completes the
    // sentence "is not ...".
    bool checked(Num n, const char* key, const char* kind) const {
        if (n == Num::Ok) return true;
        if (n == Num::OutOfRange)
            log("%s: \"%s\" is out of range", _where.c_str(), key);
        else
            log("%s: \"%s\" is not %s", _where.c_str(), key, kind);
        return false;
    }
    // A key whose value is JSON null counts as present, so it is reported as a wrong type rather
    // than as missing.
    const Value* member(const char* key, bool required) const {
        auto it = _obj.FindMember(key);
        if (it == _obj.MemberEnd()) {
            if (required) missing(key);
            return nullptr;
        }
        return &it->value;
    }
    // Only a reference is held, so the parsed document has to outlive the Entry. In parsePage the
    // document lives until the function returns.
    const Value& _obj;
    std::string _where;
};

// The numbered entries "0", "1", ... of an object, up to the first missing number.
template <class Fn>
void forNumbered(const Value& obj, const std::string& where, Fn&& fn) {
    for (int i = 0; i < kMaxEntries; ++i) {
        char key[8];
        snprintf(key, sizeof key, "%d", i);
        // Entries are looked up by number, so their order in the file does not matter. With keys
        // "0", "1" and "3" the walk ends at the missing "2" and "3" is not read.
        auto it = obj.FindMember(key);
        if (it == obj.MemberEnd()) break;
        const std::string w = where + " " + key;
        if (!it->value.IsObject()) {
            log("%s: not an object, skipped", w.c_str());
            // An entry of the wrong type does not end the walk; only a missing number does.
            continue;
        }
        fn(Entry(it->value, w));
    }
}

// Character numbers counted from 1 in the file become 0-based positions.
bool characterNumber(const Value& v, int& out, const std::string& where, const char* key) {
    int n = 0;
    if (!asInt(v, n)) {
        log("%s: \"%s\" holds a value that is not a whole number, skipped", where.c_str(), key);
        return false;
    }
    // Refusing values below 1 before the subtraction also keeps n - 1 from overflowing. A 1 in the
    // file becomes position 0.
    if (n < 1) {
        log("%s: \"%s\" names character %d, which cannot exist, skipped", where.c_str(), key, n);
        return false;
    }
    out = n - 1;
    return true;
}

// Reads where a drag may end, then what it affects. It returns false only when neither a valid
// area nor a valid target is given; d may be partly filled by then, so callers keep the result in
// hasDrag. Missing lists or a missing special are logged but do not drop the drag.
bool readDrag(const Entry& e, bool onCharacter, DragInfo& d) {
    d.hasEffect = e.getString("effect", d.effect, false);
    // A "targetRect" that is absent or not an array leads to the "target" branch; an array with
    // bad contents ends the drag instead.
    if (const Value* rect = e.getArray("targetRect", false)) {
        int v[4];
        bool ok = rect->Size() == 4;
        // The size is checked first, so the indexing stays in bounds, and the loop stops at the
        // first bad element. v is read only if all four were filled.
        for (rapidjson::SizeType i = 0; ok && i < 4; ++i)
            ok = asInt((*rect)[i], v[i]);
        if (!ok) {
            log("%s: \"targetRect\" needs four whole numbers, drag ignored", e.where().c_str());
            return false;
        }
        d.hasTargetRect = true;
        // The file gives the area's upper edge measured downward, while the stored y is its lower
        // edge measured upward. For [100, 50, 200, 80] the stored y is 614 - 50 - 80 = 484.
        d.targetRect = pn::Rect(static_cast<float>(v[0]), kDesignHeight - v[1] - v[3],
                                static_cast<float>(v[2]), static_cast<float>(v[3]));
        // On a prop the area makes a tap trigger; on a character it judges the drop.
        d.isTapTrigger = !onCharacter;
    } else {
        if (!e.getInt("target", d.target, true)) {
            log("%s: drag ignored", e.where().c_str());
            return false;
        }
        // Here -1 means a tap trigger instead of a character. Other values are stored as written,
        // without the shift by one that "charData" numbers get.
        if (d.target < -1) {
            log("%s: \"target\" %d names no character, drag ignored", e.where().c_str(), d.target);
            return false;
        }
        d.isTapTrigger = d.target == -1;
    }
    if (const Value* list = e.getArray("charData", true)) {
        for (const Value& v : list->GetArray()) {
            int n = 0;
            if (characterNumber(v, n, e.where(), "charData")) d.charData.push_back(n);
        }
    }
    // The list is optional on a prop, so its absence is logged only for a character.
    if (const Value* list = e.getArray("removeData", onCharacter)) {
        for (const Value& v : list->GetArray()) {
            int n = 0;
            if (!asInt(v, n)) {
                log("%s: \"removeData\" holds a value that is not a whole number, skipped",
                    e.where().c_str());
            } else if (n == 0) {
                log("%s: \"removeData\" value 0 names nothing, skipped", e.where().c_str());
            } else {
                // Positive and negative numbers are both kept exactly as written, sign included.
                d.removeData.push_back(n);
            }
        }
    }
    // The fallback must differ from 0, or an unreadable "special" would enter the block below and
    // ask for action keys.
    if (!e.getInt("special", d.special, true)) d.special = -1;
    if (d.special == 0) {
        e.getString("action", d.action, true);
        if (!e.getInt("actionVar", d.actionVar, true)) d.actionVar = -1;
        if (onCharacter) d.hasDragAction = e.getString("dragAction", d.dragAction, true);
    }
    return true;
}

// Groups of `size` elements of a flat array; an incomplete last group is left out.
void readTargets(const Entry& e, const Value& list, bool throws, std::vector<RunTarget>& out) {
    // Both layouts start with character, animation and mode. The long one goes on with prop name,
    // prop x and y, jump height, action time, run x and y, and run time. The last element of a
    // group is not read in either layout.
    const rapidjson::SizeType size = throws ? 12 : 4;
    const char* key = throws ? "a_targetMove" : "a_target";
    if (list.Size() % size != 0)
        log("%s: \"%s\" has %u elements, not a multiple of %u; the incomplete group is left out",
            e.where().c_str(), key, list.Size(), size);
    // The bound admits only whole groups: 30 elements in groups of 12 give groups at 0 and 12, and
    // the 6 left over are not touched. Group numbers in the log count from 0.
    for (rapidjson::SizeType g = 0; g + size <= list.Size(); g += size) {
        RunTarget t;
        t.throws = throws;
        bool ok = characterNumber(list[g], t.character, e.where(), key);
        ok = ok && list[g + 1].IsString() && asInt(list[g + 2], t.mode);
        if (ok) t.animation = list[g + 1].GetString();
        if (ok && throws) {
            float px = 0, py = 0, rx = 0, ry = 0;
            // The result is kept apart from ok so that a height out of range gets its own message,
            // while a wrong type falls into the general one below.
            const Num jump = toWholePart(list[g + 6], t.jumpHeight);
            ok = list[g + 3].IsString() && asFloat(list[g + 4], px) && asFloat(list[g + 5], py) &&
                 jump != Num::WrongType && asFloat(list[g + 7], t.actionTime) &&
                 asFloat(list[g + 8], rx) && asFloat(list[g + 9], ry) &&
                 asFloat(list[g + 10], t.runTime);
            // OutOfRange is returned only for numbers, so GetDouble is valid in the message.
            if (ok && jump == Num::OutOfRange) {
                log("%s: \"%s\" group %u: jump height %g is out of range, skipped",
                    e.where().c_str(), key, g / size, list[g + 6].GetDouble());
                continue;
            }
            if (ok) {
                t.prop = list[g + 3].GetString();
                t.propPos = pn::Vec2(px, py);
                // Run y is negated because it grows downward in the file: 30 there becomes -30
                // here. The prop position above keeps the file's sign.
                t.run = pn::Vec2(rx, -ry);
                t.actionTime = std::max(0.0f, t.actionTime);
                t.runTime = std::max(0.0f, t.runTime);
            }
        }
        if (!ok) {
            log("%s: \"%s\" group %u has elements of the wrong type, skipped", e.where().c_str(),
                key, g / size);
            continue;
        }
        out.push_back(t);
    }
}

// The keys in the first condition are essential: the first one that fails is logged and the
// character is dropped. The later blocks are optional features, and a faulty one only leaves its
// own flag unset.
bool readCharacter(const Entry& e, float height, CharacterData& c) {
    float x = 0, y = 0;
    if (!e.getString("name", c.name, true) || !e.getFloat("x", x, true) ||
        !e.getFloat("y", y, true) || !e.getInt("z", c.z, true) ||
        !e.getString("first", c.first, true) || !e.getInt("firstVar", c.firstVar, true)) {
        log("%s: character skipped", e.where().c_str());
        return false;
    }
    c.pos = filePoint(x, y, height);
    // Without these the character still stands on the page; it just ignores taps.
    if (!e.getString("second", c.second, true)) c.second.clear();
    if (!e.getInt("secondVar", c.secondVar, true)) c.secondVar = 0;
    if (!e.getInt("type", c.type, true)) c.type = 0;
    // Without a usable "effect" the character's own name serves as the effect name.
    if (!e.getString("effect", c.effect, false)) c.effect = c.name;

    if (e.getFloat("zoom", c.zoom, false)) {
        // A zoom counts only together with "zoomVar", so hasZoom stays unset if that is missing.
        c.hasZoom = e.getFloat("zoomVar", c.zoomVar, true);
        if (!c.hasZoom) log("%s: zoom ignored", e.where().c_str());
        c.zoomVar = std::max(0.0f, c.zoomVar);
    }

    // Either key is enough to define a walk; the other offset then stays 0.
    if (e.has("runX") || e.has("runY")) {
        float rx = 0, ry = 0;
        e.getFloat("runX", rx, false);
        e.getFloat("runY", ry, false);
        c.runOffset = pn::Vec2(rx, -ry);
        // Only the presence of the key counts, not its value, so even "repeat": 0 makes the walk
        // repeat.
        c.repeat = e.has("repeat");
        bool ok = e.getFloat("runTime", c.runTime, true);
        // A repeating walk never looks at what comes after it.
        if (!c.repeat) {
            // The read stands before "&& ok" so that it runs even after an earlier failure and
            // each missing key gets its own log line.
            ok = e.getString("runAfter", c.runAfter, true) && ok;
            ok = e.getInt("runVar", c.runVar, true) && ok;
        }
        if (!e.getFloat("runDelay", c.runDelay, false)) c.runDelay = 0;
        c.runDelay = std::max(0.0f, c.runDelay);
        c.hasRunEffect = e.getString("runEffect", c.runEffect, false);
        // Walk and delay are judged together: a run time of 0 is accepted if the delay alone
        // reaches kMinDuration. With both at 0 the run time is raised, so that the loop takes
        // time.
        if (ok && c.repeat && c.runTime + c.runDelay < kMinDuration) {
            log("%s: a repeating walk of %.2f s would spin; it takes %.2f s", e.where().c_str(),
                c.runTime, kMinDuration);
            c.runTime = kMinDuration;
        }
        c.runTime = std::max(0.0f, c.runTime);
        c.hasRun = ok;
        if (!ok) log("%s: entry run ignored", e.where().c_str());
    }

    // Follows the entry run's pattern, but there is no repeat, so the time, the follow-up
    // animation and its variant are all required.
    if (e.has("a_runX") || e.has("a_runY")) {
        float rx = 0, ry = 0;
        e.getFloat("a_runX", rx, false);
        e.getFloat("a_runY", ry, false);
        c.tapRunBy = pn::Vec2(rx, -ry);
        bool ok = e.getFloat("a_runTime", c.tapRunTime, true);
        ok = e.getString("a_runAfter", c.tapRunAfter, true) && ok;
        ok = e.getInt("a_runVar", c.tapRunVar, true) && ok;
        c.tapRunTime = std::max(0.0f, c.tapRunTime);
        c.hasTapRun = ok;
        if (!ok) log("%s: tap run ignored", e.where().c_str());
    }
    if (const Value* t = e.getArray("a_target", false)) {
        readTargets(e, *t, false, c.targets);
    } else if (const Value* tm = e.getArray("a_targetMove", false)) {
        // Read only if "a_target" is absent or not an array; a character gets targets from one of
        // the two lists, not both.
        readTargets(e, *tm, true, c.targets);
    }

    if (const Value* box = e.getArray("move", false)) {
        float v[4];
        bool ok = box->Size() == 4;
        for (rapidjson::SizeType i = 0; ok && i < 4; ++i)
            ok = asFloat((*box)[i], v[i]);
        if (ok) {
            c.hasMove = true;
            // The corners may come in either order. With height 614, [300, 400, 100, 200] gives
            // left 100, right 300, top 614 - 200 = 414 and bottom 614 - 400 = 214.
            c.moveLeft = std::min(v[0], v[2]);
            c.moveRight = std::max(v[0], v[2]);
            c.moveTop = std::max(height - v[1], height - v[3]);
            c.moveBottom = std::min(height - v[1], height - v[3]);
        } else {
            log("%s: \"move\" needs four numbers, wandering ignored", e.where().c_str());
        }
    }

    if (const Value* drag = e.getObject("drag", false))
        c.hasDrag = readDrag(Entry(*drag, e.where() + " drag"), true, c.drag);
    return true;
}

// backSpeed is the page's scroll speed after its own checks; zero or less means the page has none.
// Only the name, position and z are essential; a faulty action is reset to 0 and the prop stays.
bool readProp(const Entry& e, float height, float backSpeed, PropData& p) {
    float x = 0, y = 0;
    if (!e.getString("name", p.name, true) || !e.getFloat("x", x, true) ||
        !e.getFloat("y", y, true) || !e.getInt("z", p.z, true)) {
        log("%s: prop skipped", e.where().c_str());
        return false;
    }
    p.pos = filePoint(x, y, height);
    if (e.getInt("action", p.action, false)) {
        if (p.action == 1) {
            bool ok = e.getFloat("distanceY", p.distanceY, true);
            ok = e.getFloat("actionDuration", p.actionDuration, true) && ok;
            if (!ok) {
                log("%s: action 1 ignored", e.where().c_str());
                p.action = 0;
            } else if (p.actionDuration < kMinDuration) {
                log("%s: \"actionDuration\" %.2f would spin a loop; %.2f s is used",
                    e.where().c_str(), p.actionDuration, kMinDuration);
                // Only the duration is corrected here; the action itself stays in force.
                p.actionDuration = kMinDuration;
            }
        } else if ((p.action == 2 || p.action == 7) && backSpeed <= 0) {
            log("%s: action %d needs the page's \"backSpeed\", ignored", e.where().c_str(),
                p.action);
            p.action = 0;
        }
    }
    // The result is not needed: an absent or unreadable "motion" leaves the member's initial
    // value.
    e.getInt("motion", p.motion, false);
    if (const Value* drag = e.getObject("drag", false))
        p.hasDrag = readDrag(Entry(*drag, e.where() + " drag"), false, p.drag);
    return true;
}

// Each key is required, and the first one that fails drops the region, since a partial rectangle
// could not be tested against a tap.
bool readTouch(const Entry& e, float height, TouchRegion& t) {
    float top = 0, bottom = 0;
    if (!e.getInt("index", t.index, true) || !e.getString("action", t.action, true) ||
        !e.getInt("actionVar", t.actionVar, true) || !e.getFloat("left", t.left, true) ||
        !e.getFloat("top", top, true) || !e.getFloat("right", t.right, true) ||
        !e.getFloat("bottom", bottom, true)) {
        log("%s: tap region skipped", e.where().c_str());
        return false;
    }
    if (t.index < 0) {
        log("%s: \"index\" %d names no character, tap region skipped", e.where().c_str(), t.index);
        return false;
    }
    if (t.left > t.right) std::swap(t.left, t.right);
    // Flipping the axis swaps the order of the edges, and min and max also absorb edges given the
    // wrong way round. With height 614, top 100 and bottom 300 become 514 and 314.
    t.top = std::max(height - top, height - bottom);
    t.bottom = std::min(height - top, height - bottom);
    return true;
}

}  // namespace

// Returns a page in every case. Callers tell a usable one by parsed, which is set only after the
// text has proved to be a JSON object; name serves only as the prefix of log lines.
PageData parsePage(const std::string& json, float height, const std::string& name, int pageNo) {
    PageData page;
    // The page's own number, at least 1, stands in for the page count until a valid "total"
    // replaces it.
    page.total = std::max(1, pageNo);
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError()) {
        log("%s: not JSON (%s at offset %zu)", name.c_str(),
            rapidjson::GetParseError_En(doc.GetParseError()), doc.GetErrorOffset());
        return page;
    }
    if (!doc.IsObject()) {
        log("%s: not a JSON object", name.c_str());
        return page;
    }
    page.parsed = true;
    const Entry top(doc, name);

    // A "total" below 1 has already overwritten the fallback, so it is restored. One of the wrong
    // type matches neither branch and leaves the fallback in place.
    if (top.getInt("total", page.total, true) && page.total < 1) {
        log("%s: \"total\" %d is not a page count", name.c_str(), page.total);
        page.total = std::max(1, pageNo);
    } else if (!top.has("total")) {
        page.total = std::max(1, pageNo);
    }
    if (!top.getInt("music", page.music, true)) page.music = -1;
    top.getString("effect", page.effect, false);
    top.getString("effectOnce", page.effectOnce, false);
    page.hasText = top.getString("text1", page.text, false);
    top.getString("back", page.back, true);
    if (!top.getInt("backVar", page.backVar, true)) page.backVar = 0;

    // The value goes through a local, so page.backSpeed changes only if the key holds a number. A
    // value that is too small is raised to kMinDuration rather than dropped.
    float speed = 0;
    if (top.getFloat("backSpeed", speed, false)) {
        if (speed < kMinDuration) {
            log("%s: \"backSpeed\" %.2f would spin the scroll; %.2f s is used", name.c_str(), speed,
                kMinDuration);
            speed = kMinDuration;
        }
        page.backSpeed = speed;
    }
    // Modes 1 and 2 cannot scroll without a speed, so they fall back to mode 0, the still
    // background.
    if ((page.backVar == 1 || page.backVar == 2) && page.backSpeed <= 0) {
        top.missing("backSpeed");
        log("%s: the background stands still", name.c_str());
        page.backVar = 0;
    }
    if (page.backVar >= 3 && page.backVar <= 7) {
        // Modes 4 and 5 repeat, so a missing time stops the background and a tiny one is raised to
        // kMinDuration. Modes 3, 6 and 7 keep their mode without a time and get kMinDuration.
        const bool loops = page.backVar == 4 || page.backVar == 5;
        if (!top.getFloat("backTime", page.backTime, true)) {
            if (loops) {
                log("%s: the background stands still", name.c_str());
                page.backVar = 0;
            }
            page.backTime = kMinDuration;
        } else if (loops && page.backTime < kMinDuration) {
            log("%s: \"backTime\" %.2f would spin the scroll; %.2f s is used", name.c_str(),
                page.backTime, kMinDuration);
            page.backTime = kMinDuration;
        }
        // Matters for the modes that do not loop: mode 3 with a time of -2 gets 0, while a loop
        // has already been raised above.
        page.backTime = std::max(0.0f, page.backTime);
    } else {
        top.getFloat("backTime", page.backTime, false);
    }
    if (page.backVar > 7) {
        log("%s: \"backVar\" %d is not a background mode; the background stands still",
            name.c_str(), page.backVar);
        page.backVar = 0;
    }

    if (top.getFloat("backZoom", page.backZoom, false)) {
        // As with a character's zoom, the factor alone is not enough: without "backZoomTime" the
        // flag stays unset.
        page.hasBackZoom = top.getFloat("backZoomTime", page.backZoomTime, true);
        if (!page.hasBackZoom) log("%s: background zoom ignored", name.c_str());
        page.backZoomTime = std::max(0.0f, page.backZoomTime);
        if (!top.getInt("backZoomJump", page.backZoomJump, false)) page.backZoomJump = 0;
        page.backZoomJump = std::max(0, page.backZoomJump);
    }
    if (!top.getInt("weather", page.weather, true)) page.weather = 0;
    if (page.weather < 0 || page.weather > 4) {
        log("%s: \"weather\" %d is not a weather; none is shown", name.c_str(), page.weather);
        page.weather = 0;
    }
    page.hasWeatherVar = top.getInt("weatherVar", page.weatherVar, false);

    // The "char" object holds both the single "show" entry and the numbered characters. They are
    // read separately, so a faulty "show" does not affect the characters.
    if (const Value* chars = top.getObject("char", false)) {
        const Entry ce(*chars, name + " char");
        if (const Value* show = ce.getObject("show", false)) {
            const Entry se(*show, name + " char show");
            float x = 0, y = 0;
            if (se.getString("name", page.show.name, true) && se.getFloat("x", x, true) &&
                se.getFloat("y", y, true) && se.getInt("z", page.show.z, true)) {
                // Set only after all four keys were read. A failed entry may leave a name behind,
                // so present is what tells whether there is something to show.
                page.show.present = true;
                page.show.pos = filePoint(x, y, height);
            } else {
                log("%s: show skeleton skipped", se.where().c_str());
            }
        }
        forNumbered(*chars, name + " char", [&](const Entry& e) {
            CharacterData c;
            if (readCharacter(e, height, c)) page.characters.push_back(std::move(c));
        });
    }
    if (const Value* sprites = top.getObject("sprite", false)) {
        forNumbered(*sprites, name + " sprite", [&](const Entry& e) {
            PropData p;
            // page.backSpeed has to be final by now, because readProp switches off actions 2 and 7
            // when the page has no speed.
            if (readProp(e, height, page.backSpeed, p)) page.props.push_back(std::move(p));
        });
    }
    if (const Value* touches = top.getObject("touch", false)) {
        forNumbered(*touches, name + " touch", [&](const Entry& e) {
            TouchRegion t;
            if (readTouch(e, height, t)) page.touches.push_back(t);
        });
    }
    return page;
}

// storyPath must end with a slash, as the file name is appended directly. An empty text, whether
// from a missing or an empty file, yields a page with only the fallback total filled in.
PageData readPage(const std::string& storyPath, int pageNo, float height) {
    // The longest possible name takes 26 characters: 5 for "story", 11 for the widest int and 10
    // for the ending.
    char file[64];
    snprintf(file, sizeof file, "story%d_data.json", pageNo);
    const std::string path = storyPath + file;
    auto* fu = pn::FileUtils::getInstance();
    const std::string text = fu->getStringFromFile(path);
    if (text.empty()) {
        log("can not open file %s", path.c_str());
        PageData page;
        page.total = std::max(1, pageNo);
        return page;
    }
    return parsePage(text, height, path, pageNo);
}

}  // namespace pn::story
