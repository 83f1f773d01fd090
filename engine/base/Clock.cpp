/*
 * Serves whole seconds from the system clock, a frozen value or a start value that advances with
 * game time, the source being chosen by atomics.
 */
#include "base/Clock.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace pn {

namespace {
std::atomic<bool> g_fixed{false};
std::atomic<long> g_value{0};
std::atomic<double (*)()> g_gameSeconds{nullptr};
}  // namespace

long Clock::nowSeconds() {
    if (!g_fixed.load()) return static_cast<long>(time(nullptr));
    double (*game)() = g_gameSeconds.load();
    return g_value.load() + (game ? static_cast<long>(std::floor(game())) : 0);
}

void Clock::setFixed(std::optional<long> seconds) {
    g_gameSeconds.store(nullptr);
    if (seconds) g_value.store(*seconds);
    g_fixed.store(seconds.has_value());
}

void Clock::startAt(long seconds, double (*gameSeconds)()) {
    // setFixed() clears the old game function, so this must come before the store below. Starting
    // at 100, 2.9 game seconds read as 102.
    setFixed(seconds);
    g_gameSeconds.store(gameSeconds);
}

void Clock::seedRandom() {
    srand48(nowSeconds());
}

}  // namespace pn
