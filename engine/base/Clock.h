// The wall-clock source the scenes seed their random generator from. Tests fix it so that every
// reseed repeats; the player's --seed starts it at the seed and lets it run with game time, so a
// seed fixes the whole run while each round still draws anew, as on a device.
#pragma once

#include <cstdint>
#include <optional>

namespace pn {

class Clock {
  public:
    // Whole seconds since the epoch, the fixed value, or the start plus the game seconds played.
    static long nowSeconds();
    // Freezes the clock at `seconds` (nullopt: the system clock again).
    static void setFixed(std::optional<long> seconds);
    // Starts the clock at `seconds` and advances it with `gameSeconds()` (the director's virtual
    // time; a plain function so that any thread may read the clock).
    static void startAt(long seconds, double (*gameSeconds)());
    // Seeds the C library's 48-bit generator from nowSeconds(), as the scenes do.
    static void seedRandom();
};

}  // namespace pn
