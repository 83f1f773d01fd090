// Prints, one a line, each content key given (arguments, or lines of standard input) whose
// scene is part of this build: the keys a soak can play.
#include <cstdio>
#include <iostream>
#include <string>

#include "shell/ContentRouter.h"

namespace {
void check(const std::string& key) {
    if (key.empty()) return;
    if (pn::router::sceneFactory(pn::router::routeFor(key).sceneName)) printf("%s\n", key.c_str());
}
}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            check(argv[i]);
    } else {
        for (std::string line; std::getline(std::cin, line);)
            check(line);
    }
    return 0;
}
