/*
 * Checks that reference-counted objects are freed when their last holder lets go. The counts are
 * followed through the autorelease pool and the retaining containers, and then a whole scene is
 * replaced and ended. The tests note the number of live objects once the harness exists and expect
 * the same number at the end.
 */
#include <gtest/gtest.h>

#include "base/RefContainers.h"
#include "core/Action.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// A layer that records its destruction and holds a retained list, as scene classes do.
class ProbeLayer : public Layer {
  public:
    static ProbeLayer* create(bool* destroyed, bool failInit = false) {
        auto* p = new ProbeLayer();
        // Set before init so that a failed init is reported through the same flag when the object
        // is deleted.
        p->_destroyed = destroyed;
        if (!failInit && p->init()) {
            p->autorelease();
            return p;
        }
        // Not yet in the autorelease pool, so it is deleted directly; a release by the pool would
        // then free it a second time.
        delete p;
        return nullptr;
    }
    ~ProbeLayer() override {
        if (_destroyed) *_destroyed = true;
    }
    bool init() override {
        if (!Layer::init()) return false;
        // Each child is held by both the list and the parent and has an endless action, so all
        // three must let go for it to be freed.
        for (int i = 0; i < 5; ++i) {
            auto* n = Node::create();
            _kept.pushBack(n);
            addChild(n);
            n->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(0.5f, Vec2(10, 0)), MoveBy::create(0.5f, Vec2(-10, 0)))));
        }
        _kept.pushBack(Node::create());  // kept but never added
        return true;
    }

  private:
    bool* _destroyed = nullptr;
    RefVector<Node> _kept;
};
}  // namespace

TEST(ObjectModel, AutoreleaseAndRetainCounts) {
    test::Harness h;
    long before = Ref::liveObjectCount();
    auto* n = Node::create();
    EXPECT_EQ(n->getReferenceCount(), 1u);
    n->retain();
    // The drain gives back the pool's hold and leaves the one from retain.
    AutoreleasePool::drain();
    EXPECT_EQ(n->getReferenceCount(), 1u);
    {
        RefVector<Node> v;
        v.pushBack(n);
        EXPECT_EQ(n->getReferenceCount(), 2u);
        // Copying the list retains its nodes again; both holds end with the block.
        RefVector<Node> copy = v;
        EXPECT_EQ(n->getReferenceCount(), 3u);
    }
    EXPECT_EQ(n->getReferenceCount(), 1u);
    RefMap<Node> m;
    m.insert("a", n);
    // Putting the same node under the same key again must not leave an extra hold: the count is 2,
    // not 3.
    m.insert("a", n);
    EXPECT_EQ(n->getReferenceCount(), 2u);
    m.clear();
    n->release();
    EXPECT_EQ(Ref::liveObjectCount(), before);
}

TEST(ObjectModel, CreateReturnsNullWhenInitFails) {
    test::Harness h;
    bool destroyed = false;
    EXPECT_EQ(ProbeLayer::create(&destroyed, true), nullptr);
    EXPECT_TRUE(destroyed);
}

TEST(ObjectModel, ReplacedSceneLeavesNothingBehind) {
    test::Harness h;
    long before = Ref::liveObjectCount();
    bool destroyed = false;
    auto* first = Scene::create();
    auto* layer = ProbeLayer::create(&destroyed);
    auto* data = Node::create();
    // The layer is to hold this node and free it when it goes itself, or the final count would be
    // too high.
    layer->setUserObject(data);
    first->addChild(layer);
    h.run(first);
    h.advance(1);
    h.director()->replaceScene(TransitionFade::create(0.5f, Scene::create()));
    h.advance(0.25);
    EXPECT_FALSE(destroyed) << "the old scene lives through the transition";
    h.advance(1);
    EXPECT_TRUE(destroyed);
    // The second scene is still running, so the director has to end before the counts can match.
    h.director()->end();
    h.frames(1);
    EXPECT_TRUE(h.director()->hasEnded());
    EXPECT_EQ(Ref::liveObjectCount(), before);
}
