// The wall-clock source the scenes seed their random generator from. Tests and the player's
// --seed fix it so that every run repeats exactly.
#pragma once

#include <cstdint>
#include <optional>

namespace pn {

class Clock {
  public:
    // Whole seconds since the epoch, or the fixed value when one is set.
    static long nowSeconds();
    static void setFixed(std::optional<long> seconds);
    // Seeds the C library's 48-bit generator from nowSeconds(), as the scenes do.
    static void seedRandom();
};

}  // namespace pn
