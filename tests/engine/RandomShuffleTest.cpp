#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/RandomShuffle.h"
#include "base/Ref.h"
#include "base/RefContainers.h"

using namespace pn;

namespace {

struct Numbered : Ref {
    explicit Numbered(int n) : n(n) {}
    int n;
};

// Ten entries shuffled after srand48(seed). Every layout a game or a twinkle makes follows from
// these orders: another shuffle (the standard library's differs between its versions) would move
// every piece of every play script.
struct Pinned {
    long seed;
    std::vector<int> order;
};
const Pinned kPinned[] = {
    {1, {4, 9, 6, 2, 7, 3, 0, 8, 1, 5}},
    {42, {0, 4, 7, 3, 6, 5, 1, 9, 8, 2}},
    {20270104, {1, 8, 6, 2, 5, 7, 3, 0, 9, 4}},
};

std::vector<int> shuffledTen(long seed) {
    std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    srand48(seed);
    randomShuffle(v);
    return v;
}

}  // namespace

TEST(RandomShuffle, KeepsItsPinnedOrderForEachSeed) {
    for (const Pinned& p : kPinned) {
        std::vector<int> got = shuffledTen(p.seed);
        EXPECT_EQ(got, p.order) << "seed " << p.seed;
    }
}

// The vector of values and the vector of references are the one pass: the same seed puts the same
// entries in the same places, each once.
TEST(RandomShuffle, ReferencesAndValuesShuffleAlike) {
    for (const Pinned& p : kPinned) {
        RefVector<Numbered> refs;
        for (int i = 0; i < 10; ++i) {
            auto* n = new Numbered(i);
            refs.pushBack(n);
            n->release();
        }
        srand48(p.seed);
        randomShuffle(refs);
        std::vector<int> got;
        for (size_t i = 0; i < refs.size(); ++i)
            got.push_back(refs.at(i)->n);
        EXPECT_EQ(got, shuffledTen(p.seed)) << "seed " << p.seed;
    }
}

// Nothing to swap in an empty or one-entry list, and no number is drawn for it: the draws that
// follow stay where a script expects them.
TEST(RandomShuffle, ShortListsDrawNothing) {
    for (size_t n : {0u, 1u}) {
        std::vector<int> v(n, 7);
        srand48(5);
        randomShuffle(v);
        long next = lrand48();
        srand48(5);
        EXPECT_EQ(next, lrand48()) << n << " entries";
        EXPECT_EQ(v, std::vector<int>(n, 7));
    }
}
