// playnest-pack: makes content packages and checks them with the readers the device uses.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Package.h"
#include "base/Log.h"

namespace {

// check() returns the exit codes promised in this text, so a change to one must be made in the
// other.
const char* kUsage = R"(usage:
  playnest-pack check PACKAGE.zip [--key KEY] [--no-play] [--monkey S] [--base DIR]
        [--player PROGRAM] [--scripts DIR]
      Reports every problem the device would meet, by entry name: the unpacker's rules, story
      pages, sheets, skeletons, atlases, text tables, sounds (with their lengths) and pictures;
      then plays the key's scene over the unpacked package (its script from --scripts, else
      the monkey for S seconds, default 20) and lists every file the scene missed.
      Exit 0 clean, 1 warnings only, 2 errors.
  playnest-pack build FOLDER KEY [--out DIR]
      Packs the files under FOLDER as the package of KEY (its file name and top folder) into
      DIR (default .), and prints the package's path.
  playnest-pack name KEY...
      Prints the package file name of each content key.
)";

// A null `why` means help was asked for: only the text is printed and the result is 0. With a
// reason the result is 2, so callers can return this call's value directly as the exit status.
int usage(const char* why) {
    if (why) fprintf(stderr, "playnest-pack: %s\n", why);
    fputs(kUsage, stderr);
    return why ? 2 : 0;
}

// Defaults are set before the loop so that options override them. Options and the package may come
// in any order; a repeated option keeps its last value, while a second package name is refused.
int check(int argc, char** argv) {
    pack::CheckOptions o;
    o.player = PLAYNEST_PACK_PLAYER;
    o.baseAssets = PLAYNEST_PACK_BASE;
    o.scripts = PLAYNEST_PACK_SCRIPTS;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last fails this test, drops to the final branch
        // and is reported as incomplete.
        const bool hasValue = i + 1 < argc;
        if (a == "--no-play") {
            o.runScene = false;
        } else if ((a == "--key" || a == "--base" || a == "--player" || a == "--scripts" ||
                    a == "--monkey") &&
                   hasValue) {
            // The next argument is consumed as it stands, even when it starts with a dash.
            const std::string v = argv[++i];
            if (a == "--key") o.key = v;
            if (a == "--base") o.baseAssets = v;
            if (a == "--player") o.player = v;
            if (a == "--scripts") o.scripts = v;
            if (a == "--monkey") {
                char* end = nullptr;
                o.monkeySeconds = strtod(v.c_str(), &end);
                // `*end` refuses trailing text, so "20s" fails. The range is written as a negated
                // test so that NaN fails too; an empty value parses as 0 and is refused, while
                // 3600 itself is accepted.
                if (*end || !(o.monkeySeconds > 0 && o.monkeySeconds <= 3600))
                    return usage("--monkey needs seconds from 0 to 3600");
            }
        } else if (a[0] != '-' && o.package.empty()) {
            o.package = a;
        } else {
            return usage(("unknown or incomplete option " + a).c_str());
        }
    }
    if (o.package.empty()) return usage("check needs a package");
    pn::setLogToStderr(false);
    const auto findings = pack::checkPackage(o);
    int errors = 0, warnings = 0;
    for (const auto& f : findings) {
        // A level other than Error or Warning prints as info and enters neither count, so such
        // findings alone still exit 0.
        const char* level = f.level == pack::Finding::Error     ? "error"
                            : f.level == pack::Finding::Warning ? "warning"
                                                                : "info";
        errors += f.level == pack::Finding::Error;
        warnings += f.level == pack::Finding::Warning;
        printf("%-7s %s\n", level, pack::describeFinding(f).c_str());
    }
    printf("%s: %d error%s, %d warning%s\n", o.package.c_str(), errors, errors == 1 ? "" : "s",
           warnings, warnings == 1 ? "" : "s");
    // Errors outrank warnings: 1 error with 5 warnings gives 2, 5 warnings alone give 1.
    return errors ? 2 : warnings ? 1 : 0;
}

// The first bare argument is the folder, the second the key; a third is refused.
int build(int argc, char** argv) {
    std::string folder, key, out = ".";
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a[0] != '-' && folder.empty())
            folder = a;
        else if (a[0] != '-' && key.empty())
            key = a;
        else
            return usage(("unknown or incomplete option " + a).c_str());
    }
    // The key is filled only once the folder is, so this one test catches either being missing.
    if (key.empty()) return usage("build needs a FOLDER and a KEY");
    std::string error;
    const std::string path = pack::buildPackage(folder, key, out, error);
    if (path.empty()) {
        fprintf(stderr, "playnest-pack: %s\n", error.c_str());
        return 1;
    }
    // The pages are packed as asked; the author still learns the key will not show them.
    const std::string warning =
        std::filesystem::exists(std::filesystem::path(folder) / "story1_data.json")
            ? pack::storyKeyWarning(key)
            : "";
    // The warning goes to stderr and leaves the exit status at 0, so stdout holds just the package
    // path for a script to capture.
    if (!warning.empty()) fprintf(stderr, "playnest-pack: warning: %s\n", warning.c_str());
    printf("%s\n", path.c_str());
    return 0;
}

}  // namespace

// Both subcommands get the arguments without the program name and command word, so they index from
// 0. Help is recognised only as the first word: "check --help" ends in check() as an unknown
// option.
int main(int argc, char** argv) {
    if (argc < 2) return usage("give a command");
    const std::string command = argv[1];
    if (command == "check") return check(argc - 2, argv + 2);
    if (command == "build") return build(argc - 2, argv + 2);
    if (command == "name") {
        if (argc < 3) return usage("name needs a key");
        for (int i = 2; i < argc; ++i)
            printf("%s\n", pack::packageFile(argv[i]).c_str());
        return 0;
    }
    if (command == "--help" || command == "-h") return usage(nullptr);
    return usage(("unknown command " + command).c_str());
}
