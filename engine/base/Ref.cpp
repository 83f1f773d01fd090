/*
 * Counts live objects, deletes each one when its last reference is released, and holds deferred
 * releases in one shared pool. An object added to the pool twice is released twice, so it needs a
 * reference for each.
 */
#include "base/Ref.h"

#include <cassert>

namespace pn {

namespace {
std::atomic<long> g_live{0};
std::vector<Ref*>& pool() {
    static std::vector<Ref*> p;
    return p;
}
}  // namespace

Ref::Ref() {
    ++g_live;
}
Ref::~Ref() {
    --g_live;
}

void Ref::release() {
    assert(_referenceCount > 0);
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

long Ref::liveObjectCount() {
    return g_live.load();
}

void AutoreleasePool::add(Ref* object) {
    pool().push_back(object);
}

void AutoreleasePool::drain() {
    // Releasing may destroy objects whose destructors autorelease others; loop until empty.
    while (!pool().empty()) {
        std::vector<Ref*> batch;
        // Swapping empties the pool first, so a destructor that autoreleases appends to the pool
        // and not to the vector being iterated.
        batch.swap(pool());
        for (Ref* r : batch)
            r->release();
    }
}

size_t AutoreleasePool::pendingCount() {
    return pool().size();
}

}  // namespace pn
