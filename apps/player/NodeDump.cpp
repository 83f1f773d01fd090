#include "NodeDump.h"

#include "Json.h"
#include "Selector.h"
#include "core/Director.h"
#include "core/Node.h"
#include "nodes/Label.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace player {

namespace {
std::string vec(float x, float y) {
    return jsonPoint(x, y);
}

std::string dump(Node* n) {
    JsonObject o;
    o.str("type", n->getDescription());
    o.num("tag", n->getTag());
    if (!n->getName().empty()) o.str("name", n->getName());
    o.raw("position", vec(n->getPositionX(), n->getPositionY()));
    // The content rectangle in world (design) coordinates.
    Rect box = worldBox(n);
    o.raw("box", "[" + jsonNumber(box.getMinX()) + "," + jsonNumber(box.getMinY()) + "," +
                     jsonNumber(box.size.width) + "," + jsonNumber(box.size.height) + "]");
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
    if (auto* sk = dynamic_cast<SkeletonAnimation*>(n)) {
        o.str("skeleton", sk->getSkeletonFile());
        std::string anims = "{";
        bool first = true;
        for (const auto& [track, name] : sk->currentAnimations()) {
            anims +=
                (first ? "" : ",") + jsonString(std::to_string(track)) + ":" + jsonString(name);
            first = false;
        }
        o.raw("animations", anims + "}");
    }
    std::string children = "[";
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
    return root ? dump(root) : "null";
}

}  // namespace player
