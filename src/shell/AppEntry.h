// The application object the engine calls at launch and when the app goes to the background and
// comes back.
#pragma once

namespace pn {

class AppEntry {
  public:
    // Surface attributes asked of the platform: 8 bits per channel, 24-bit depth, 8-bit stencil.
    struct SurfaceAttributes {
        int red = 8, green = 8, blue = 8, alpha = 8, depth = 24, stencil = 8;
    };
    static SurfaceAttributes initGLContextAttrs() { return {}; }

    // Desktop view request when the platform has none yet: "My Game", 1920 x 1080.
    static constexpr const char* kViewTitle = "My Game";
    static constexpr int kViewWidth = 1920;
    static constexpr int kViewHeight = 1080;

    // The design resolution every scene works in: 1024 x 614 points.
    static constexpr int kDesignWidth = 1024;
    static constexpr int kDesignHeight = 614;
    // A screen of w x h pixels (the host's surface, the player's --size): the frame the design
    // area is stretched onto, each axis on its own (exact fit). The content ships one set of
    // pictures, drawn at design points, so the content scale factor is 1 at any size: scenes,
    // touches and game state see design points only, and only the drawing has more pixels
    // (text is rasterised at the screen's density: Director::setTextDensity).
    static void setScreenSize(int pixelsWide, int pixelsHigh);

    // The launch sequence: view, design resolution, frame interval, download decision, face paths,
    // avatar name, then the loading scene. `hasView` tells whether the platform provides a view.
    bool applicationDidFinishLaunching(bool hasView = false);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
};

}  // namespace pn
