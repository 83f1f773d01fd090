/*
 * Turns a node and its visited descendants into one JSON object, for reading the state of a scene
 * as text. dump writes the keys common to all nodes, then those of each listed type the node can
 * be cast to, then calls itself for the children. The casts are independent, so a node of several
 * of these types gets the keys of each.
 */
#include "NodeDump.h"

#include "Json.h"
#include "Selector.h"
#include "core/Director.h"
#include "core/Node.h"
#include "core/Scheduler.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/ParticleSystem.h"
#include "nodes/ProgressTimer.h"
#include "nodes/TableView.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace player {

namespace {
std::string vec(float x, float y) {
    return jsonPoint(x, y);
}

// [x, y, width, height]
std::string rect(const Rect& r) {
    return "[" + jsonNumber(r.getMinX()) + "," + jsonNumber(r.getMinY()) + "," +
           jsonNumber(r.size.width) + "," + jsonNumber(r.size.height) + "]";
}

std::string dump(Node* n) {
    JsonObject o;
    o.str("type", n->getDescription());
    o.num("tag", n->getTag());
    // An absent key means an empty name; the sprite frame further down works the same way.
    if (!n->getName().empty()) o.str("name", n->getName());
    // Position and scale are the node's own values, while the box is in world coordinates, so the
    // two need not agree.
    o.raw("position", vec(n->getPositionX(), n->getPositionY()));
    // The content rectangle in world (design) coordinates.
    Rect box = worldBox(n);
    o.raw("box", rect(box));
    o.raw("scale", vec(n->getScaleX(), n->getScaleY()));
    o.num("rotation", n->getRotation());
    o.num("opacity", n->getOpacity());
    o.boolean("visible", n->isVisible());
    o.num("z", n->getLocalZOrder());
    if (auto* s = dynamic_cast<Sprite*>(n)) {
        std::string frame = s->getSpriteFrameName();
        if (!frame.empty()) o.str("frame", frame);
    }
    if (auto* l = dynamic_cast<Label*>(n)) o.str("text", l->getString());
    o.num("actions", static_cast<double>(n->getNumberOfRunningActions()));
    o.boolean("paused", Director::getInstance()->getScheduler()->isTargetPaused(n));
    if (auto* p = dynamic_cast<ProgressTimer*>(n)) o.num("percentage", p->getPercentage());
    if (auto* p = dynamic_cast<ParticleSystem*>(n)) {
        o.num("particles", p->getParticleCount()).num("totalParticles", p->getTotalParticles());
        o.boolean("active", p->isActive());
    }
    if (auto* d = dynamic_cast<DrawNode*>(n)) {
        // In world (design) coordinates, as the box: [x1, y1, x2, y2, radius].
        std::string segments = "[";
        for (const auto& seg : d->getSegments()) {
            Vec2 a = n->convertToWorldSpace(seg.from), b = n->convertToWorldSpace(seg.to);
            // The text starts as "[", so a length above 1 means that a segment is already there
            // and a comma is due.
            segments += (segments.size() > 1 ? "," : "") + std::string("[") + jsonNumber(a.x) +
                        "," + jsonNumber(a.y) + "," + jsonNumber(b.x) + "," + jsonNumber(b.y) +
                        "," + jsonNumber(seg.radius) + "]";
        }
        o.raw("segments", segments + "]").num("shapes", static_cast<double>(d->getShapeCount()));
    }
    if (auto* m = dynamic_cast<Menu*>(n)) o.boolean("enabled", m->isEnabled());
    if (auto* m = dynamic_cast<MenuItem*>(n)) o.boolean("enabled", m->isEnabled());
    if (auto* v = dynamic_cast<ScrollView*>(n)) {
        Vec2 off = v->getContentOffset();
        o.raw("offset", vec(off.x, off.y));
    }
    if (auto* c = dynamic_cast<ClippingNode*>(n)) {
        // The stencil is not a child: its place and box are given here.
        if (Node* st = c->getStencil()) {
            o.raw("stencil", JsonObject()
                                 .raw("position", vec(st->getPositionX(), st->getPositionY()))
                                 .raw("box", rect(worldBox(st)))
                                 .text());
        } else {
            // An explicit null tells a clipping node without a stencil from a node that is no
            // clipping node, which has no such key.
            o.raw("stencil", "null");
        }
    }
    if (auto* sk = dynamic_cast<SkeletonAnimation*>(n)) {
        o.str("skeleton", sk->getSkeletonFile());
        std::string anims = "{";
        bool first = true;
        // Track numbers are quoted because JSON keys must be strings: a name "walk" on track 0
        // gives {"0":"walk"}.
        for (const auto& [track, name] : sk->currentAnimations()) {
            anims +=
                (first ? "" : ",") + jsonString(std::to_string(track)) + ":" + jsonString(name);
            first = false;
        }
        o.raw("animations", anims + "}");
    }
    std::string children = "[";
    // Sorted before the list is read, so that the children appear in their sorted order; this
    // touches the live node, not a copy.
    n->sortAllChildren();
    bool first = true;
    for (auto* c : n->getChildren()) {
        children += (first ? "" : ",") + dump(c);
        first = false;
    }
    o.raw("children", children + "]");
    return o.text();
}
}  // namespace

std::string dumpNodeTree(Node* root) {
    // Without a root the result is still valid JSON; the recursion itself expects a node that is
    // not null.
    return root ? dump(root) : "null";
}

}  // namespace player
