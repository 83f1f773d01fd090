/*
 * Parses the text form of a node selector and searches a scene tree with the result. parseSelector
 * fills a Selector; findAll walks the tree in drawing order and tests the nodes against it, and
 * findNode picks one match by index. The on-screen test and callers that need a position share
 * worldBox and worldCentre, which give world coordinates.
 */
#include "Selector.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "core/Node.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace player {

namespace {
// The visible area in design points, used by shown().
constexpr float kScreenW = 1024, kScreenH = 614;

// Accepts a whole decimal string only and leaves `out` alone on failure. The empty string is
// refused first because strtol would read it as 0 with `end` at the terminator. errno is cleared
// because strtol sets it on overflow but does not reset it.
bool parseInt(const std::string& s, int& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = strtol(s.c_str(), &end, 10);
    if (*end || errno == ERANGE || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

// A hidden parent hides the node too, so the whole chain is checked. Only the centre must lie on
// the screen, edges included: a node that reaches into view with its centre at x = -1 does not
// count.
bool shown(Node* n) {
    for (Node* p = n; p; p = p->getParent())
        if (!p->isVisible()) return false;
    if (n->getDisplayedOpacity() == 0) return false;
    Vec2 c = worldCentre(n);
    return c.x >= 0 && c.x <= kScreenW && c.y >= 0 && c.y <= kScreenH;
}

bool matches(Node* n, const Selector& s) {
    if (s.name && n->getName() != *s.name) return false;
    if (s.type && n->getDescription() != *s.type) return false;
    if (s.frame) {
        auto* sprite = dynamic_cast<Sprite*>(n);
        if (!sprite || sprite->getSpriteFrameName() != *s.frame) return false;
    }
    Node* at = n;
    for (const auto& tag : s.tagPath) {
        if (!at) return false;
        if (tag && at->getTag() != *tag) return false;
        at = at->getParent();
    }
    return !s.onScreen || shown(n);
}

void collect(Node* n, const Selector& s, std::vector<Node*>& out) {
    if (matches(n, s)) out.push_back(n);
    // Sorting first makes the child order the drawing order, on which the meaning of "#N" rests.
    n->sortAllChildren();
    for (Node* c : n->getChildren())
        collect(c, s, out);
}
}  // namespace

std::optional<Selector> parseSelector(const std::string& text, std::string& error) {
    auto fail = [&](const std::string& why) -> std::optional<Selector> {
        error = "bad node selector '" + text + "': " + why;
        return std::nullopt;
    };
    if (text.size() < 2 || text[0] != '@') return fail("it starts with @");
    Selector s;
    s.text = text;
    std::string body = text.substr(1);
    // "#N" may close any term: "@name:cookie#2&visible" is the second visible cookie.
    size_t hash = body.find('#');
    if (hash != std::string::npos) {
        size_t end = std::min(body.find('&', hash), body.size());
        if (!parseInt(body.substr(hash + 1, end - hash - 1), s.index) || s.index < 1)
            return fail("#N needs a whole number from 1");
        // Cuts the index out so that the term loop never sees it: "name:cookie#2&visible" has the
        // hash at 11 and the '&' at 13, so two characters go and "name:cookie&visible" remains.
        body.erase(hash, end - hash);
    }
    size_t from = 0;
    bool any = false;
    // The `<=` lets an empty last term through to be refused: "name:a&" reaches from = 7 = size.
    // After the final term `from` is size + 1, which ends the loop.
    while (from <= body.size()) {
        size_t amp = body.find('&', from);
        std::string term = body.substr(from, amp == std::string::npos ? amp : amp - from);
        from = amp == std::string::npos ? body.size() + 1 : amp + 1;
        if (term == "visible") {
            s.onScreen = true;
            continue;
        }
        // The first colon splits the term, so a value may contain more of them.
        size_t colon = term.find(':');
        if (colon == std::string::npos || colon + 1 == term.size())
            return fail("each term is name:, tag:, type:, frame: or visible");
        std::string kind = term.substr(0, colon), value = term.substr(colon + 1);
        any = true;
        if (kind == "name") {
            s.name = value;
        } else if (kind == "type") {
            s.type = value;
        } else if (kind == "frame") {
            s.frame = value;
        } else if (kind == "tag") {
            std::vector<std::optional<int>> path;
            size_t p = 0;
            for (;;) {
                size_t slash = value.find('/', p);
                std::string part = value.substr(p, slash == std::string::npos ? slash : slash - p);
                int tag = 0;
                if (part == "*")
                    path.push_back(std::nullopt);
                else if (parseInt(part, tag))
                    path.push_back(tag);
                else
                    return fail("a tag path is whole numbers or * between slashes");
                if (slash == std::string::npos) break;
                p = slash + 1;
            }
            // Reversed, because matching starts at the node and goes up while the text is written
            // from the top down.
            s.tagPath.assign(path.rbegin(), path.rend());
        } else {
            return fail("unknown term '" + kind + "'");
        }
    }
    if (!any) return fail("it needs name:, tag:, type: or frame:");
    return s;
}

std::vector<Node*> findAll(Node* root, const Selector& s) {
    std::vector<Node*> out;
    if (root) collect(root, s, out);
    return out;
}

Node* findNode(Node* root, const Selector& s) {
    // The index counts from 1, so 1 reads element 0; an index beyond the matches gives null.
    auto all = findAll(root, s);
    return static_cast<size_t>(s.index) <= all.size() ? all[static_cast<size_t>(s.index) - 1]
                                                      : nullptr;
}

Rect worldBox(Node* n) {
    Rect local(Vec2::ZERO, n->getContentSize());
    AffineTransform world = n->getNodeToWorldTransform();
    // The skeleton's box is handled as lying in its parent's space, so the parent's transform is
    // applied; the node's own would move it twice. Without a parent the default transform is used.
    if (auto* sk = dynamic_cast<SkeletonAnimation*>(n)) {
        local = sk->getBoundingBox();
        world = n->getParent() ? n->getParent()->getNodeToWorldTransform() : AffineTransform();
    }
    return world.applyToRect(local);
}

Vec2 worldCentre(Node* n) {
    Rect box = worldBox(n);
    return Vec2(box.getMidX(), box.getMidY());
}

}  // namespace player
