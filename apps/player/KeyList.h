// What can be played: every content key the router knows, with its kind, whether its scene is
// in this build, whether the demo content holds its package and whether a play script exists.
#pragma once

#include <string>

namespace player {

// Prints the table; returns the number of keys that this build can play from its content.
int listKeys(const std::string& assets, const std::string& scripts);

// Whether the catalogue names the key. The router plays any other key as a story; the player
// asks for --any-key before it does, so that a typo is not taken for a new story.
bool isKnownKey(const std::string& key);
// The one line that refuses an unknown key, naming the known keys closest to it.
std::string unknownKeyLine(const std::string& key);

}  // namespace player
