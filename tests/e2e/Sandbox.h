// A temporary folder for one player run, and the player's command line for a headless run in it.
#pragma once

#include <string>
#include <vector>

#include "testing/TestFiles.h"

namespace e2e {

struct Sandbox {
    pn::test::TempDir tmp{"playnest-e2e"};
    std::string dir = tmp.path();
    std::string path(const std::string& name) const { return tmp.file(name); }
    std::string script(const std::string& text) const { return tmp.write("script.txt", text); }
};

inline std::vector<std::string> player(const Sandbox& sb, std::vector<std::string> extra) {
    std::vector<std::string> args = {
        PN_PLAYER, "--headless",           "--assets",       PN_DEMO, "--writable", sb.path("w"),
        "--trace", sb.path("trace.jsonl"), "--snapshot-dir", sb.dir,  "--seed",     "7"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

}  // namespace e2e
