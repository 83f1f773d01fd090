// The process-wide narration state: one chain of up to ten sound files at a time, shared by
// every scene. Each chain started gets a new generation number; a finish callback of an older
// chain sees that it is stale and does nothing, so a new chain is never advanced by an old one.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace pn {

class GameScene;

struct NarrationChain {
    static constexpr int kMaxFiles = 10;

    // The paths of the chain as last copied in (games replay a step from them).
    std::array<std::string, kMaxFiles> narrPath;
    // Files in the current chain and the index of the one now playing.
    int narrCnt = 0;
    int narrIdx = 0;

    // The running chain: its own copy of the paths, its generation and the scene it reports to.
    std::vector<std::string> playing;
    unsigned generation = 0;
    GameScene* owner = nullptr;

    // Starts a new generation for `owner`; the previous chain's callbacks become stale.
    unsigned begin(GameScene* scene, int count);
    bool isCurrent(unsigned gen) const { return gen == generation && owner != nullptr; }
    // Makes every pending callback of `scene`'s chain stale (the scene is going away).
    void forget(GameScene* scene);

    // A chain length clamped to 1..kMaxFiles (logged when changed); 0 for count <= 0.
    static int clampCount(int count, const char* who);

    static NarrationChain& get();
};

}  // namespace pn
