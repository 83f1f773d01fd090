// Finding nodes of the running scene for script steps: by name, tag path, type or sprite frame,
// optionally only those on the screen, and the n-th of several matches.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Types.h"

namespace pn {
class Node;
}

namespace player {

struct Selector {
    std::string text;  // as written, for messages
    std::optional<std::string> name, type, frame;
    // Tags from the node up its parents, last written first; nothing stands for '*'.
    std::vector<std::optional<int>> tagPath;
    bool onScreen = false;
    int index = 1;  // 1 is the first match in drawing order
};

// Parses "@term[&term...][#N]"; nothing with `error` set when the text is not a selector.
std::optional<Selector> parseSelector(const std::string& text, std::string& error);

// Every match below (and including) `root`, parents before children, children in drawing order.
std::vector<pn::Node*> findAll(pn::Node* root, const Selector& s);
// The selector's match (its index among all matches), or null.
pn::Node* findNode(pn::Node* root, const Selector& s);

// The node's rectangle in world (design) coordinates; a skeleton's is the box of its posed
// attachments.
pn::Rect worldBox(pn::Node* n);
pn::Vec2 worldCentre(pn::Node* n);

}  // namespace player
