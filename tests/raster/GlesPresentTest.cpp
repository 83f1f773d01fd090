// The GLES renderer showing its frame on a framebuffer someone else owns (a window's): the
// frame arrives upright and stretched, and the renderer draws on into its own frame after.
#ifdef PLAYNEST_HAVE_GLES
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <vector>

#include "gles/GlesRenderer.h"
#include "gles/GlesTextures.h"
#include "testing/Harness.h"

using namespace pn;

TEST(GlesRenderer, PresentsItsFrameUprightAndStretchedOntoAnotherFramebuffer) {
    test::Harness h;
    std::string why;
    std::unique_ptr<GlesRenderer> r = GlesRenderer::create(8, 4, Size(8, 4), why);
    ASSERT_NE(r, nullptr) << why;
    const BlendFunc normal{BlendFunc::ONE, BlendFunc::ONE_MINUS_SRC_ALPHA};
    const Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255), black(0, 0, 0, 255);
    r->beginFrame();
    r->clear(black);
    r->fillRect(AffineTransform::IDENTITY, Rect(0, 2, 4, 2), red, normal);  // the top left
    r->endFrame();

    // The "window": a framebuffer of twice the size, whose GL row 0 is its bottom.
    const int w = 16, hgt = 8;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, hgt, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    unsigned stencil = 0;
    unsigned window = gles::makeFramebuffer(texture, w, hgt, stencil);
    ASSERT_NE(window, 0u);
    r->present(window, w, hgt);
    std::vector<uint8_t> px(static_cast<size_t>(w) * hgt * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, window);
    glReadPixels(0, 0, w, hgt, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    auto at = [&](int x, int glRow) {
        const uint8_t* p = &px[(static_cast<size_t>(glRow) * w + x) * 4];
        return Color4B(p[0], p[1], p[2], p[3]);
    };
    struct Probe {
        int x, glRow;
        Color4B want;
    };
    const Probe probes[] = {
        {2, 6, red},     // the frame's top left shows at the window's top left
        {2, 1, black},   // not at its bottom (upside down)
        {13, 6, black},  // nor across (the frame not stretched)
        {6, 5, red},     // twice as wide: the red half of the frame is half the window
    };
    for (const Probe& p : probes) {
        Color4B got = at(p.x, p.glRow);
        EXPECT_TRUE(got.r == p.want.r && got.g == p.want.g && got.b == p.want.b)
            << "at " << p.x << "," << p.glRow << ": " << int(got.r) << " " << int(got.g) << " "
            << int(got.b);
    }

    // The next frame draws into the renderer's own frame, not onto the window.
    r->beginFrame();
    r->fillRect(AffineTransform::IDENTITY, Rect(4, 0, 4, 2), blue, normal);  // the bottom right
    r->endFrame();
    std::vector<uint8_t> frame(8 * 4 * 4);
    r->readFrame(frame.data());
    EXPECT_EQ(frame[(3 * 8 + 6) * 4 + 2], 255);  // blue, rows from the top
    EXPECT_EQ(frame[(0 * 8 + 1) * 4 + 0], 255);  // the red stays
    glBindFramebuffer(GL_FRAMEBUFFER, window);
    glReadPixels(0, 0, w, hgt, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    EXPECT_EQ(at(13, 1).b, 0);
    glDeleteFramebuffers(1, &window);
    glDeleteRenderbuffers(1, &stencil);
    glDeleteTextures(1, &texture);
}

#endif
