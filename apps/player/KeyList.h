// What can be played: every content key the router knows, with its kind, whether its scene is
// in this build, whether the demo content holds its package and whether a play script exists.
#pragma once

#include <string>

namespace player {

// Prints the table; returns the number of keys that this build can play from its content.
int listKeys(const std::string& assets, const std::string& scripts);

}  // namespace player
