/*
 * Moves the shared chain from one generation to the next and bounds its length; starting and
 * forgetting both raise the counter, which is what turns older callbacks away.
 */
#include "framework/NarrationChain.h"

#include "base/Log.h"

namespace pn {

unsigned NarrationChain::begin(GameScene* scene, int count) {
    ++generation;
    owner = scene;
    // Copies from `narrPath`, so the paths must be filled in first and `count` must lie in
    // 0..kMaxFiles.
    playing.assign(narrPath.begin(), narrPath.begin() + count);
    return generation;
}

void NarrationChain::forget(GameScene* scene) {
    if (owner != scene) return;
    ++generation;
    owner = nullptr;
    playing.clear();
}

int NarrationChain::clampCount(int count, const char* who) {
    if (count <= 0) {
        log("%s: a chain of %d files plays nothing", who, count);
        return 0;
    }
    if (count > kMaxFiles) {
        log("%s: a chain holds at most %d files, %d asked; the rest is dropped", who, kMaxFiles,
            count);
        return kMaxFiles;
    }
    return count;
}

NarrationChain& NarrationChain::get() {
    static NarrationChain chain;
    return chain;
}

}  // namespace pn
