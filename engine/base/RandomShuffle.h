// The shuffle of every scene: a forward pass over the C library's 48-bit generator that swaps entry
// i (i = 1 .. n-1) with entry lrand48() mod (i + 1). Twinkles and games shuffle this way so that
// one seed gives the same layout everywhere.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

#include "base/RefContainers.h"

namespace pn {

// Calls swap(i, j) for each step of the pass over n entries.
template <class Swap>
void shuffleSteps(size_t n, Swap&& swap) {
    for (size_t i = 1; i < n; ++i) {
        size_t j = static_cast<size_t>(lrand48() % static_cast<long>(i + 1));
        swap(i, j);
    }
}

template <class T>
void randomShuffle(std::vector<T>& v) {
    shuffleSteps(v.size(), [&](size_t i, size_t j) { std::swap(v[i], v[j]); });
}

template <class T>
void randomShuffle(RefVector<T>& v) {
    shuffleSteps(v.size(), [&](size_t i, size_t j) { v.swap(i, j); });
}

}  // namespace pn
