// The host API driven as a host would: a launch into the host's pixel buffer, touches in
// surface pixels, the back key, background trips, the video end from another thread, and every
// call made in the wrong state or with bad arguments refused with a code and a message.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "host/HostSettings.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "platform/HostBridge.h"
#include "playnest/playnest.h"
#include "TestDir.h"
#include "raster/CairoRenderer.h"
#include "raster/Image.h"
#include "shell/ContentRouter.h"
#include "content/MyDownloader.h"
#include "content/PackageUnpacker.h"

#ifdef PLAYNEST_HAVE_GLES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#endif

using namespace pn;

namespace {

class HostApi : public ::testing::Test {
  protected:
    void SetUp() override {
        _dir = freshTestDir("host_api_");
        _writable = (_dir / "writable").string();
        _sink = addLogSink([this](const std::string& line) { _logs.push_back(line); });
    }
    void TearDown() override {
        if (_pn) pn_destroy(_pn);
        removeLogSink(_sink);
        std::filesystem::remove_all(_dir);
    }

    pn_config config(int w = 1024, int h = 614) const {
        pn_config c = pn_default_config();
        c.writable_dir = _writable.c_str();
        c.asset_dir = PN_DEMO;
        c.width = w;
        c.height = h;
        c.seed_clock_seconds = 1;
        return c;
    }
    // A launch of `key` from the packaged content.
    void launch(const char* key, int w = 1024, int h = 614) {
        pn_config c = config(w, h);
        ASSERT_EQ(pn_create(&c, &_pn), PN_OK) << pn_last_error();
        ASSERT_EQ(pn_set_string(_pn, "gameKey", key), PN_OK);
        ASSERT_EQ(pn_set_bool(_pn, "isSever", 0), PN_OK);
        ASSERT_EQ(pn_start(_pn), PN_OK) << pn_last_error();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(pn_frame(_pn, 1.0 / 60, nullptr, 0, 0), PN_OK) << pn_last_error();
    }
    bool logged(const std::string& text) const {
        for (const auto& l : _logs)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path _dir;
    std::string _writable;
    pn_instance* _pn = nullptr;
    std::vector<std::string> _logs;
    int _sink = 0;
};

}  // namespace

TEST_F(HostApi, CallsInTheWrongStateAreRefusedAndLogged) {
    unsigned char buffer[16];
    // Before any instance: nothing is read through the null handle.
    EXPECT_EQ(pn_frame(nullptr, 1.0 / 60, nullptr, 0, 0), PN_ERROR_STATE);
    EXPECT_EQ(pn_touch(nullptr, PN_TOUCH_BEGAN, 0, 1, 1), PN_ERROR_STATE);
    EXPECT_EQ(pn_video_ended(nullptr), PN_ERROR_STATE);
    EXPECT_NE(std::string(pn_last_error()), "");

    pn_config c = config();
    ASSERT_EQ(pn_create(&c, &_pn), PN_OK);
    pn_instance* second = nullptr;
    EXPECT_EQ(pn_create(&c, &second), PN_ERROR_STATE);
    EXPECT_EQ(second, nullptr);
    // Created but not started: settings may be written, frames and input wait for the start.
    EXPECT_EQ(pn_set_string(_pn, "gameKey", "Zubi01_01"), PN_OK);
    EXPECT_EQ(std::string(pn_last_error()), "");
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, buffer, 4, sizeof buffer), PN_ERROR_STATE);
    EXPECT_TRUE(logged("pn_frame: not started"));
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 0, 1, 1), PN_ERROR_STATE);
    EXPECT_EQ(pn_back(_pn), PN_ERROR_STATE);
    EXPECT_EQ(pn_start(_pn), PN_OK);
    EXPECT_EQ(pn_start(_pn), PN_ERROR_STATE);
    EXPECT_EQ(pn_foreground(_pn), PN_ERROR_STATE);  // not in the background
    EXPECT_EQ(pn_background(_pn), PN_OK);
    EXPECT_EQ(pn_background(_pn), PN_ERROR_STATE);
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 0, 1, 1), PN_ERROR_STATE);
    EXPECT_EQ(pn_back(_pn), PN_ERROR_STATE);
    EXPECT_EQ(pn_foreground(_pn), PN_OK);

    // Another thread may only report the video's end.
    pn_result fromThread = PN_OK;
    std::string threadMessage;
    std::thread([&] {
        fromThread = pn_touch(_pn, PN_TOUCH_BEGAN, 0, 1, 1);
        threadMessage = pn_last_error();
    }).join();
    EXPECT_EQ(fromThread, PN_ERROR_THREAD);
    EXPECT_NE(threadMessage, "");

    // After destroy the old handle is refused, whatever the call.
    pn_instance* stale = _pn;
    ASSERT_EQ(pn_destroy(_pn), PN_OK);
    _pn = nullptr;
    EXPECT_EQ(pn_touch(stale, PN_TOUCH_BEGAN, 0, 1, 1), PN_ERROR_STATE);
    EXPECT_EQ(pn_frame(stale, 1.0 / 60, nullptr, 0, 0), PN_ERROR_STATE);
    EXPECT_EQ(pn_video_ended(stale), PN_ERROR_STATE);
    EXPECT_EQ(pn_destroy(stale), PN_ERROR_STATE);
    EXPECT_TRUE(logged("pn_touch: no live instance"));
    // And a new instance can be made.
    EXPECT_EQ(pn_create(&c, &_pn), PN_OK);
}

TEST_F(HostApi, BadArgumentsAreRefusedWithAMessage) {
    pn_config good = config();
    auto with = [&](auto change) {
        pn_config c = good;
        change(c);
        return c;
    };
    struct Case {
        const char* what;
        pn_config c;
        pn_result want;
    } cases[] = {
        {"no writable folder", with([](pn_config& c) { c.writable_dir = nullptr; }),
         PN_ERROR_ARGUMENT},
        {"no asset folder", with([](pn_config& c) { c.asset_dir = ""; }), PN_ERROR_ARGUMENT},
        {"assets without minigame_assets", with([](pn_config& c) { c.asset_dir = "/"; }),
         PN_ERROR_ARGUMENT},
        {"zero width", with([](pn_config& c) { c.width = 0; }), PN_ERROR_ARGUMENT},
        {"huge height", with([](pn_config& c) { c.height = 1 << 20; }), PN_ERROR_ARGUMENT},
#ifdef PLAYNEST_HAVE_GLES
        {"GL ES renderer without a current context",
         with([](pn_config& c) { c.renderer = PN_RENDERER_GLES; }), PN_ERROR_STATE},
#else
        {"GL ES renderer", with([](pn_config& c) { c.renderer = PN_RENDERER_GLES; }),
         PN_ERROR_NOT_BUILT},
#endif
        {"unknown renderer", with([](pn_config& c) { c.renderer = 7; }), PN_ERROR_ARGUMENT},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        pn_instance* pn = reinterpret_cast<pn_instance*>(1);
        EXPECT_EQ(pn_create(&k.c, &pn), k.want);
        EXPECT_EQ(pn, nullptr);
        EXPECT_NE(std::string(pn_last_error()), "");
    }
    EXPECT_EQ(pn_create(nullptr, &_pn), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_create(&good, nullptr), PN_ERROR_ARGUMENT);

    launch("Zubi01_01", 8, 4);
    std::vector<unsigned char> buffer(8 * 4 * 4);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, buffer.data(), 8 * 4 - 1, buffer.size()), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, buffer.data(), 8 * 4, buffer.size() - 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, nullptr, 8 * 4, 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_frame(_pn, -1, nullptr, 0, 0), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_frame(_pn, 2, nullptr, 0, 0), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, -1, 1, 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 1001, 1, 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 0, 9, 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_touch(_pn, 9, 0, 1, 1), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_set_string(_pn, nullptr, "x"), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_resize(_pn, 0, 5), PN_ERROR_ARGUMENT);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, buffer.data(), 8 * 4, buffer.size()), PN_OK);
}

TEST_F(HostApi, FramesDrawTheRunningSceneIntoTheHostsBuffer) {
    // A surface of its own size and a padded stride: each row lands at its own offset.
    const int w = 640, h = 384;
    const size_t stride = w * 4 + 12;
    launch("Zubi01_01", w, h);
    std::vector<unsigned char> buffer(stride * h, 0xAB);
    for (int i = 0; i < 240; ++i)
        ASSERT_EQ(pn_frame(_pn, 1.0 / 60, buffer.data(), stride, buffer.size()), PN_OK);

    CairoRenderer reference(w, h);
    reference.render(Director::getInstance()->getRunningScene());
    Image want = reference.toImage();
    long differing = 0;
    for (int y = 0; y < h; ++y)
        for (size_t x = 0; x < size_t(w) * 4; ++x)
            differing += buffer[stride * y + x] != want.rgba[size_t(y) * w * 4 + x];
    EXPECT_EQ(differing, 0);
    // A redraw between frames gives the same picture and runs no frame.
    std::vector<unsigned char> again(buffer.size(), 0xAB);
    double before = Director::getInstance()->getTotalTime();
    ASSERT_EQ(pn_draw(_pn, again.data(), stride, again.size()), PN_OK);
    EXPECT_EQ(again, buffer);
    EXPECT_EQ(Director::getInstance()->getTotalTime(), before);
    EXPECT_EQ(pn_draw(_pn, nullptr, stride, 0), PN_ERROR_ARGUMENT);
    // The padding after each row is the host's and stays as it was.
    EXPECT_EQ(buffer[stride - 1], 0xAB);
    EXPECT_EQ(buffer[stride * h - 1], 0xAB);
    // Something was drawn: not one colour everywhere.
    bool varied = false;
    for (size_t i = 4; i < want.rgba.size() && !varied; i += 4)
        varied = std::memcmp(&want.rgba[i], &want.rgba[0], 4) != 0;
    EXPECT_TRUE(varied);
}

TEST_F(HostApi, TouchesInSurfacePixelsReachTheSceneInDesignPoints) {
    launch("Zubi01_01", 2048, 1228);  // twice the design size
    frames(240);                      // past the loading scene's fade, which holds input back
    ASSERT_FALSE(Director::getInstance()->isInTransition());
    struct Seen {
        char phase;
        int id;
        Vec2 at;
    };
    std::vector<Seen> seen;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back({'b', t->getID(), t->getLocation()});
        return true;
    };
    l->onTouchMoved = [&](Touch* t, Event*) {
        seen.push_back({'m', t->getID(), t->getLocation()});
    };
    l->onTouchEnded = [&](Touch* t, Event*) {
        seen.push_back({'e', t->getID(), t->getLocation()});
    };
    l->onTouchCancelled = [&](Touch* t, Event*) {
        seen.push_back({'c', t->getID(), t->getLocation()});
    };
    auto* events = Director::getInstance()->getEventDispatcher();
    events->addEventListenerWithFixedPriority(l, -1000);

    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 7, 200, 100), PN_OK);
    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_MOVED, 7, 400, 1228), PN_OK);
    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_ENDED, 7, 400, 1228), PN_OK);
    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 3, 0, 0), PN_OK);
    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_CANCELLED, 3, 0, 0), PN_OK);
    events->removeEventListener(l);

    ASSERT_EQ(seen.size(), 5u);
    const Seen want[] = {{'b', 7, {100, 564}},
                         {'m', 7, {200, 0}},
                         {'e', 7, {200, 0}},
                         {'b', 3, {0, 614}},
                         {'c', 3, {0, 614}}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].phase, want[i].phase);
        EXPECT_EQ(seen[i].id, want[i].id);
        EXPECT_FLOAT_EQ(seen[i].at.x, want[i].at.x);
        EXPECT_FLOAT_EQ(seen[i].at.y, want[i].at.y);
    }

    // After a resize the same pixel means another design point.
    ASSERT_EQ(pn_resize(_pn, 1024, 614), PN_OK);
    events->addEventListenerWithFixedPriority(l = EventListenerTouchOneByOne::create(), -1000);
    Vec2 at;
    l->onTouchBegan = [&](Touch* t, Event*) {
        at = t->getLocation();
        return true;
    };
    ASSERT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 0, 200, 100), PN_OK);
    EXPECT_FLOAT_EQ(at.x, 200);
    EXPECT_FLOAT_EQ(at.y, 514);
    events->removeEventListener(l);
}

TEST_F(HostApi, BackgroundPausesAndTheVideoEndFromAnotherThreadResumes) {
    launch("Zubi01_01");
    frames(3);
    auto* director = Director::getInstance();
    ASSERT_EQ(pn_background(_pn), PN_OK);
    EXPECT_TRUE(director->isPaused());
    double before = director->getTotalTime();
    frames(10);  // frames in the background are allowed and move no clock
    EXPECT_EQ(director->getTotalTime(), before);
    ASSERT_EQ(pn_foreground(_pn), PN_OK);
    EXPECT_FALSE(director->isPaused());

    // The video hand-over: the scene pauses the director, the host reports from its thread.
    director->pause();
    pn_result reported = PN_ERROR_STATE;
    std::thread([&] { reported = pn_video_ended(_pn); }).join();
    EXPECT_EQ(reported, PN_OK);
    EXPECT_TRUE(director->isPaused());  // waits for the main thread's next frame
    frames(1);
    EXPECT_FALSE(director->isPaused());
}

TEST_F(HostApi, HostCallsReachTheHostsFunctionAndTheEndIsReported) {
    pn_config c = config();
    ASSERT_EQ(pn_create(&c, &_pn), PN_OK);
    std::vector<std::string> calls;
    ASSERT_EQ(
        pn_set_host_calls(
            _pn,
            [](void* user, const char* cls, const char* method, const char* const* args, int n) {
                std::string s = std::string(cls) + "." + method + "(";
                for (int i = 0; i < n; ++i)
                    s += (i ? "," : "") + std::string(args[i]);
                static_cast<std::vector<std::string>*>(user)->push_back(s + ")");
            },
            &calls),
        PN_OK);
    ASSERT_EQ(pn_set_string(_pn, "gameKey", "Zubi01_01"), PN_OK);
    ASSERT_EQ(pn_start(_pn), PN_OK);
    HostBridge::get()->makeVideoView("a b.mp4");
    HostBridge::get()->sendAnalasticJni("x", "", "z");
    EXPECT_EQ(calls, (std::vector<std::string>{"MiniGameActivity.makeVideoView(a b.mp4)",
                                               "AppActivity.sendAnalasticJni(x,,z)"}));

    // The child leaves: the next frame says so, and the instance takes no more input.
    Director::getInstance()->end();
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, nullptr, 0, 0), PN_ENDED);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, nullptr, 0, 0), PN_ENDED);
    EXPECT_EQ(pn_touch(_pn, PN_TOUCH_BEGAN, 0, 1, 1), PN_ERROR_STATE);
    ASSERT_EQ(pn_destroy(_pn), PN_OK);
    _pn = nullptr;
    // The bridge that was installed before is back.
    EXPECT_EQ(dynamic_cast<RecordingHostBridge*>(HostBridge::get()) != nullptr, true);
}

TEST_F(HostApi, VersionIsTheProjectVersion) {
    EXPECT_STREQ(pn_version(), PLAYNEST_VERSION_STRING);
    EXPECT_EQ(std::string(pn_version()), std::to_string(PLAYNEST_VERSION_MAJOR) + "." +
                                             std::to_string(PLAYNEST_VERSION_MINOR) + "." +
                                             std::to_string(PLAYNEST_VERSION_PATCH));
}

TEST_F(HostApi, SettingsAreCheckedAgainstTheHostsTableAndTheKeyIsRequired) {
    pn_config c = config();
    ASSERT_EQ(pn_create(&c, &_pn), PN_OK);
    struct Case {
        const char* what;
        pn_result got, want;
    } cases[] = {
        {"a bool as text", pn_set_string(_pn, "isSever", "false"), PN_ERROR_ARGUMENT},
        {"text as a bool", pn_set_bool(_pn, "gameKey", 1), PN_ERROR_ARGUMENT},
        {"text as a number", pn_set_int(_pn, "contentServerGlobal", 3), PN_ERROR_ARGUMENT},
        {"a number as a bool", pn_set_bool(_pn, "packageMaxRatio", 1), PN_ERROR_ARGUMENT},
        {"a number", pn_set_int(_pn, "packageMaxMegabytes", 64), PN_OK},
        {"a key of the host's own", pn_set_string(_pn, "hostTheme", "dark"), PN_OK},
        {"a face path", pn_set_string(_pn, "face_path_sad", "/nowhere.png"), PN_OK},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.got, k.want);
    }
    EXPECT_EQ(UserDefault::getInstance()->getIntegerForKey("packageMaxMegabytes"), 64);
    EXPECT_FALSE(UserDefault::getInstance()->hasKey("isSever"));  // the refused write
    // The launch and the scenes would fall back to different keys: no start without one.
    EXPECT_EQ(pn_start(_pn), PN_ERROR_STATE);
    EXPECT_TRUE(logged("no gameKey"));
    ASSERT_EQ(pn_set_string(_pn, "gameKey", "Zubi01_01"), PN_OK);
    EXPECT_EQ(pn_start(_pn), PN_OK);
}

// The host guide's settings table is the code's, row for row.
TEST(HostSettings, TheGuidesTableIsTheCodes) {
    std::string doc;
    ASSERT_TRUE(FileUtils::readWholeFile(PLAYNEST_SOURCE_DIR "/docs/host-integration.md", doc));
    size_t begin = doc.find("<!-- host-settings -->"), end = doc.find("<!-- /host-settings -->");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(doc.substr(begin, end - begin));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0 || line.find("---") != std::string::npos) continue;
        std::vector<std::string> cells;
        std::istringstream parts(line.substr(1));
        std::string cell;
        while (std::getline(parts, cell, '|')) {
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
                cell = cell.substr(1, cell.size() - 2);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    ASSERT_FALSE(rows.empty());
    rows.erase(rows.begin());  // the header
    const auto& table = host::hostSettings();
    ASSERT_EQ(rows.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].key);
        ASSERT_EQ(rows[i].size(), 4u);
        EXPECT_EQ(rows[i][0], table[i].key);
        EXPECT_EQ(rows[i][1], host::typeName(table[i].type));
        EXPECT_EQ(rows[i][2], table[i].defaultValue);
        EXPECT_EQ(rows[i][3], table[i].readBy);
    }
}

// The table's defaults are what the library reads when a setting is absent.
TEST(HostSettings, DefaultsAreTheLibrarysOwn) {
    UserDefault::getInstance()->reset();
    UserDefault::getInstance()->setStorePath(::testing::TempDir() + "/host_settings_defaults.xml");
    UserDefault::getInstance()->reload();
    const UnpackLimits limits = MyDownloader::limitsFromSettings();
    EXPECT_EQ(std::to_string(limits.maxTotalBytes >> 20),
              host::findHostSetting("packageMaxMegabytes")->defaultValue);
    EXPECT_EQ(std::to_string(limits.maxRatio),
              host::findHostSetting("packageMaxRatio")->defaultValue);
    EXPECT_EQ(router::serverBase(true), host::findHostSetting("contentServerGlobal")->defaultValue);
    EXPECT_EQ(router::serverBase(false),
              host::findHostSetting("contentServerDomestic")->defaultValue);
    UserDefault::getInstance()->reset();
}

#ifdef PLAYNEST_HAVE_GLES
namespace {

// A host's GL context as a phone's GL view makes one, here on EGL's surfaceless platform, with a
// framebuffer object of the surface's size standing for the surface it shows.
class HostContext {
  public:
    HostContext(int w, int h) : _w(w), _h(h) {
        auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return;
        _display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (_display == EGL_NO_DISPLAY || !eglInitialize(_display, nullptr, nullptr)) return;
        eglBindAPI(EGL_OPENGL_ES_API);
        const EGLint want[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                               EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        if (!eglChooseConfig(_display, want, &config, 1, &found) || found < 1) return;
        const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
        _context = eglCreateContext(_display, config, EGL_NO_CONTEXT, attrs);
        if (_context == EGL_NO_CONTEXT ||
            !eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context))
            return;
        glGenTextures(1, &_texture);
        glBindTexture(GL_TEXTURE_2D, _texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &_surface);
        glBindFramebuffer(GL_FRAMEBUFFER, _surface);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _texture, 0);
        _ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
    // The context goes; what was current before stays current (another host context).
    ~HostContext() {
        if (_context == EGL_NO_CONTEXT) return;
        EGLContext was = eglGetCurrentContext();
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE, _context);
        glDeleteFramebuffers(1, &_surface);
        glDeleteTextures(1, &_texture);
        eglMakeCurrent(_display, EGL_NO_SURFACE, EGL_NO_SURFACE,
                       was == _context ? EGL_NO_CONTEXT : was);
        eglDestroyContext(_display, _context);
    }
    bool ready() const { return _ready; }
    // The surface's pixels, rows from the top as the host's buffer has them.
    std::vector<unsigned char> pixels() const {
        std::vector<unsigned char> bottomUp(size_t(_w) * _h * 4), rows(bottomUp.size());
        glBindFramebuffer(GL_FRAMEBUFFER, _surface);
        glReadPixels(0, 0, _w, _h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        const size_t row = size_t(_w) * 4;
        for (int y = 0; y < _h; ++y)
            std::memcpy(&rows[row * y], &bottomUp[row * (_h - 1 - y)], row);
        return rows;
    }

  private:
    int _w, _h;
    EGLDisplay _display = EGL_NO_DISPLAY;
    EGLContext _context = EGL_NO_CONTEXT;
    GLuint _texture = 0, _surface = 0;
    bool _ready = false;
};

}  // namespace

// The GPU renderer on the host's own context: the frames it draws onto the host's surface are
// the software renderer's picture, within the backends' parity tolerance, after two new contexts
// mid-run: one made while the old one lives (another handle, noticed at the next frame) and one
// made after the old one went (its handle may be the old one's: the host says so); a buffer
// passed to it is refused.
TEST_F(HostApi, TheGlesRendererDrawsOntoTheHostsContextAsTheSoftwareOneDraws) {
    const int w = 640, h = 384;
    const int first = 80, then = 80, last = 80;
    std::vector<unsigned char> software(size_t(w) * h * 4);
    launch("Zubi01_01", w, h);
    for (int i = 0; i < first + then + last; ++i)
        ASSERT_EQ(pn_frame(_pn, 1.0 / 60, software.data(), size_t(w) * 4, software.size()), PN_OK);
    ASSERT_EQ(pn_destroy(_pn), PN_OK);
    _pn = nullptr;

    std::vector<unsigned char> gpu;
    {
        auto host = std::make_unique<HostContext>(w, h);
        ASSERT_TRUE(host->ready());
        pn_config c = config(w, h);
        c.renderer = PN_RENDERER_GLES;
        ASSERT_EQ(pn_create(&c, &_pn), PN_OK) << pn_last_error();
        ASSERT_EQ(pn_set_string(_pn, "gameKey", "Zubi01_01"), PN_OK);
        ASSERT_EQ(pn_set_bool(_pn, "isSever", 0), PN_OK);
        ASSERT_EQ(pn_start(_pn), PN_OK) << pn_last_error();
        std::vector<unsigned char> buffer(software.size());
        EXPECT_EQ(pn_frame(_pn, 0, buffer.data(), size_t(w) * 4, buffer.size()), PN_ERROR_ARGUMENT);
        frames(first);
        // The system dropped the context; the host's view makes another and binds its surface.
        auto next = std::make_unique<HostContext>(w, h);
        host.reset();
        host = std::move(next);
        ASSERT_TRUE(host->ready());
        frames(then);
        EXPECT_TRUE(logged("another OpenGL ES context is current"));
        host.reset();
        host = std::make_unique<HostContext>(w, h);
        ASSERT_TRUE(host->ready());
        ASSERT_EQ(pn_gl_context_changed(_pn), PN_OK) << pn_last_error();
        EXPECT_TRUE(logged("its owner made a new OpenGL ES context current"));
        frames(last);
        gpu = host->pixels();
        ASSERT_EQ(pn_destroy(_pn), PN_OK);
        _pn = nullptr;
    }
    Image a(w, h), b(w, h);
    a.rgba = gpu;
    b.rgba = software;
    ImageDiff d = compareImages(a, b, 16);
    EXPECT_LE(d.meanDelta, 1.0);
    EXPECT_LE(double(d.pixelsOver) / (w * h), 0.005);
    // Something was drawn: not one colour everywhere.
    bool varied = false;
    for (size_t i = 4; i < gpu.size() && !varied; i += 4)
        varied = std::memcmp(&gpu[i], &gpu[0], 4) != 0;
    EXPECT_TRUE(varied);
    // After destroy the next instance draws into pixels again.
    launch("Zubi01_01", 8, 4);
    std::vector<unsigned char> small(8 * 4 * 4);
    EXPECT_EQ(pn_frame(_pn, 1.0 / 60, small.data(), 8 * 4, small.size()), PN_OK);
    EXPECT_EQ(pn_gl_context_changed(_pn), PN_ERROR_STATE);
}
#endif
