/*
 * Supplies seconds from the system clock or a fixed value, and seeds the random generator from the
 * same source.
 */
#include "base/Clock.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace pn {

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<long> g_value{0};
}  // namespace

long Clock::nowSeconds() {
    if (g_fixed.load()) return g_value.load();
    return static_cast<long>(time(nullptr));
}

void Clock::setFixed(std::optional<long> seconds) {
    // Stored before the flag, so a reader that sees fixed mode switched on also sees its value.
    if (seconds) g_value.store(*seconds);
    g_fixed.store(seconds.has_value());
}

void Clock::seedRandom() {
    srand48(nowSeconds());
}

}  // namespace pn
