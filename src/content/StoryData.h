// The page file of a story: one JSON file per page describing its background, weather, text,
// sounds, characters, props and tap regions. The reader turns it into plain records; the page
// player builds its nodes from them.
//
// Reading is forgiving: an entry that lacks a required key, has a key of the wrong type or names
// something impossible is logged and skipped (or the group it belongs to is dropped), so a bad
// file gives a page with less on it, never a crash. All positions are converted to bottom-up
// coordinates here.
#pragma once

#include <string>
#include <vector>

#include "base/Types.h"

namespace pn::story {

// Settings of an item that can be grabbed (a "drag" object).
struct DragInfo {
    bool hasEffect = false;
    std::string effect;  // grab sound stem; empty: the jump sound
    bool hasTargetRect = false;
    pn::Rect targetRect;        // bottom-up, in design points
    int target = -1;            // position in the characters list; -1: a tap trigger
    std::vector<int> charData;  // 0-based positions of the reacting characters
    // As written: n > 0 character n (1 = first), -n prop n. Zeros are dropped when read.
    std::vector<int> removeData;
    int special = -1;
    std::string action;
    int actionVar = -1;
    bool hasDragAction = false;
    std::string dragAction;

    // A drop that needs no place to land: tap triggers and props with a drop area.
    bool isTapTrigger = false;
};

// One character of a run's reaction list ("a_target" / "a_targetMove").
struct RunTarget {
    int character = 0;  // 0-based position in the characters list
    std::string animation;
    int mode = 0;
    // "a_targetMove" only: a prop thrown towards the running character.
    bool throws = false;
    std::string prop;  // picture stem
    pn::Vec2 propPos;  // relative to the running character
    int jumpHeight = 0;
    float actionTime = 0;
    pn::Vec2 run;  // bottom-up (the file's y is downward)
    float runTime = 0;
};

struct CharacterData {
    std::string name;
    pn::Vec2 pos;
    int z = 0;
    std::string first;
    int firstVar = -1;
    std::string second;
    int secondVar = 0;
    int type = 0;
    std::string effect;  // tap sound stem (default: the name)

    bool hasZoom = false;
    float zoom = 0, zoomVar = 0;

    bool hasRun = false;  // entry run
    pn::Vec2 runOffset;   // bottom-up: the start is pos + runOffset
    float runTime = 0, runDelay = 0;
    std::string runAfter;
    int runVar = 0;
    bool repeat = false;
    bool hasRunEffect = false;
    std::string runEffect;

    bool hasTapRun = false;  // run after a tap with "secondVar" 3
    pn::Vec2 tapRunBy;       // bottom-up
    float tapRunTime = 0;
    std::string tapRunAfter;
    int tapRunVar = 0;
    std::vector<RunTarget> targets;

    bool hasMove = false;  // wander box, bottom-up
    float moveLeft = 0, moveTop = 0, moveRight = 0, moveBottom = 0;

    bool hasDrag = false;
    DragInfo drag;
};

struct ShowData {
    bool present = false;
    std::string name;
    pn::Vec2 pos;
    int z = 0;
};

struct PropData {
    std::string name;
    pn::Vec2 pos;
    int z = 0;
    int action = 0;
    float distanceY = 0, actionDuration = 0;
    int motion = 0;
    bool hasDrag = false;
    DragInfo drag;
};

struct TouchRegion {
    int index = 0;
    std::string action;
    int actionVar = 0;
    float left = 0, top = 0, right = 0, bottom = 0;  // bottom-up: top >= bottom
    bool contains(const pn::Vec2& p) const {
        return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
    }
};

struct PageData {
    bool parsed = false;  // the file was read and is a JSON object
    int total = 1;
    int music = -1;  // -1: none of its own (also a page that cannot be read); the music goes on
    std::string effect, effectOnce;
    bool hasText = false;
    std::string text;
    std::string back;
    int backVar = 0;
    float backSpeed = 0;
    float backTime = 0;
    bool hasBackZoom = false;
    float backZoom = 1, backZoomTime = 0;
    int backZoomJump = 0;
    int weather = 0;
    bool hasWeatherVar = false;
    int weatherVar = 0;
    ShowData show;
    std::vector<CharacterData> characters;
    std::vector<PropData> props;
    std::vector<TouchRegion> touches;
};

// Parses page text. `height` is the window height used to turn the file's top-down y values
// into bottom-up ones; `name` appears in log lines. `pageNo` is the default page count when
// "total" is missing (the story then ends after this page).
PageData parsePage(const std::string& json, float height, const std::string& name, int pageNo = 1);

// Reads "<storyPath>story<pageNo>_data.json" through the file search; a missing file is logged
// and gives an unparsed page.
PageData readPage(const std::string& storyPath, int pageNo, float height);

// The bottom-up point of a file point (x, y).
inline pn::Vec2 filePoint(float x, float y, float height) {
    return pn::Vec2(x, height - y - 1);
}

// Shortest duration used for loops and moves whose file value is zero or negative.
inline constexpr float kMinDuration = 0.1f;

}  // namespace pn::story
