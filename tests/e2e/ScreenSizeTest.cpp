// A phone's screen (--size): the frame buffer and the snapshots have its pixels, while the
// scenes, the touches of a script (design points) and so the whole trace stay those of the
// design size, with every backend.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Process.h"
#include "Sandbox.h"

namespace {

using e2e::player;
using e2e::Sandbox;

struct Played {
    int rc = -2;
    std::string out;
    std::string trace;                   // snapshot paths without the run's folder
    std::vector<std::string> snapshots;  // paths as the trace names them
};

Played play(const std::string& key, const std::vector<std::string>& extra) {
    Sandbox sb;
    std::vector<std::string> args = player(sb, {"--key", key, "--audit", "--script",
                                                std::string(PN_PLAY_SCRIPTS) + "/" + key + ".txt"});
    args.insert(args.end(), extra.begin(), extra.end());
    Played r;
    r.rc = e2e::run(args, sb.path("out"), 240, sb.path("err"));
    r.out = e2e::readFile(sb.path("out"));
    r.trace = e2e::readFile(sb.path("trace.jsonl"));
    r.snapshots = e2e::matches(r.trace, "\"ev\":\"snapshot\",\"path\":\"([^\"]*)\"");
    const std::string folder = sb.dir + "/";
    for (size_t at = r.trace.find(folder); at != std::string::npos; at = r.trace.find(folder, at))
        r.trace.erase(at, folder.size());
    // The pictures go with the sandbox: their sizes are read now.
    for (std::string& s : r.snapshots) {
        std::string png = e2e::readFile(s);
        auto be32 = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4 && at + i < png.size(); ++i)
                v = v << 8 | static_cast<unsigned char>(png[at + i]);
            return v;
        };
        // The PNG header: width and height at bytes 16 and 20.
        s += " " + std::to_string(be32(16)) + "x" + std::to_string(be32(20));
    }
    return r;
}

const char* const kBackends[] = {
    "software",
#ifdef PLAYNEST_HAVE_GLES
    "gles",
#endif
};

}  // namespace

// One story (text, page turns, the panel) and one game (its frame, drags onto targets) played at
// a phone's 2340 x 1080 give the design size's trace event for event, a clean audit, and every
// snapshot at the screen's size.
TEST(PlayerScreenSize, APhoneScreenPlaysAsTheDesignSizeWithEveryBackend) {
    for (const char* key : {"Aesop_grape", "Zubi01_01"}) {
        SCOPED_TRACE(key);
        Played design = play(key, {});
        ASSERT_EQ(design.rc, 0) << design.out;
        ASSERT_FALSE(design.snapshots.empty());
        for (const char* backend : kBackends) {
            SCOPED_TRACE(backend);
            Played phone = play(key, {"--size", "2340x1080", "--renderer", backend});
            EXPECT_EQ(phone.rc, 0) << phone.out;
            EXPECT_NE(phone.out.find("audit: no missing asset"), std::string::npos) << phone.out;
            // The first line names the renderer; the rest is the game's.
            auto events = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
            EXPECT_EQ(events(phone.trace), events(design.trace));
            ASSERT_EQ(phone.snapshots.size(), design.snapshots.size());
            for (size_t i = 0; i < phone.snapshots.size(); ++i) {
                EXPECT_NE(design.snapshots[i].find(" 1024x614"), std::string::npos)
                    << design.snapshots[i];
                EXPECT_NE(phone.snapshots[i].find(" 2340x1080"), std::string::npos)
                    << phone.snapshots[i];
            }
        }
    }
}

// A size that is not WxH of sensible pixels, or a backend this player lacks, is refused before
// anything runs.
TEST(PlayerScreenSize, RefusesSizesAndRenderersItCannotDrawWith) {
    Sandbox sb;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--size", "2340"}, "--size needs WxH"},
        {{"--size", "2340x"}, "--size needs WxH"},
        {{"--size", "x1080"}, "--size needs WxH"},
        {{"--size", "0x0"}, "--size needs WxH"},
        {{"--size", "2340x1080x2"}, "--size needs WxH"},
        {{"--size", "99999x1080"}, "--size needs WxH"},
        {{"--size", "-2340x1080"}, "--size needs WxH"},
        {{"--renderer", "vulkan"}, "--renderer vulkan is not built into this player"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(e2e::run(player(sb, c.args), sb.path("out"), 20), 2);
        EXPECT_NE(e2e::readFile(sb.path("out")).find(c.says), std::string::npos)
            << e2e::readFile(sb.path("out"));
    }
}
