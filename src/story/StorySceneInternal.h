// What a page keeps on each of its characters (the node's user object).
#pragma once

#include <string>

#include "base/Ref.h"
#include "content/StoryData.h"
#include "story/StoryScene.h"

namespace pn {

struct StoryScene::CharacterInfo : public Ref {
    story::CharacterData data;
    // The strings in force; the dark variant changes them and restores them from `data`.
    std::string first, second, effect;
    bool dark = false;
    bool hasFace = false;
    EndHandling endHandling = EndHandling::None;
};

}  // namespace pn
