/* A host in plain C against the installed library: launches a content key into its own pixel
 * buffer, taps, and checks that something was drawn and that a wrong call is refused.
 *   consumer ASSET_DIR WRITABLE_DIR */
#include <playnest/playnest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns 1 for success and 0 for failure, the reverse of an exit code, so main can write if
   (!check(...)) return 1. */
static int check(pn_result r, const char* what) {
    if (r == PN_OK) return 1;
    fprintf(stderr, "FAIL: %s: %d %s\n", what, (int)r, pn_last_error());
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    /* Compares the version compiled in from the header with the one the library reports at run
       time, so a mismatched pair stops here before anything else is tried. */
    if (strcmp(pn_version(), PLAYNEST_VERSION_STRING) != 0) {
        fprintf(stderr, "FAIL: header %s, library %s\n", PLAYNEST_VERSION_STRING, pn_version());
        return 1;
    }
    /* Must stay ahead of pn_create. PN_OK fails here too, since only PN_ERROR_STATE counts as a
       refusal. */
    if (pn_frame(NULL, 0.016, NULL, 0, 0) != PN_ERROR_STATE) {
        fprintf(stderr, "FAIL: a frame before create was not refused\n");
        return 1;
    }
    /* Starting from the defaults gives the fields not set below a value. */
    pn_config config = pn_default_config();
    config.asset_dir = argv[1];
    config.writable_dir = argv[2];
    config.width = 320;
    config.height = 192;
    config.seed_clock_seconds = 1;
    pn_instance* pn = NULL;
    if (!check(pn_create(&config, &pn), "create")) return 1;
    if (!check(pn_set_string(pn, "gameKey", "Zubi01_01"), "gameKey")) return 1;
    if (!check(pn_set_bool(pn, "isSever", 0), "isSever")) return 1;
    if (!check(pn_start(pn), "start")) return 1;
    /* Four bytes a pixel: a row is 1280 bytes and the whole buffer 245760. */
    size_t stride = 320 * 4, size = stride * 192;
    unsigned char* pixels = calloc(size, 1);
    /* 300 steps of 1/60 s give the content five seconds of its own time, however fast the loop
       runs. */
    for (int i = 0; i < 300; ++i)
        if (!check(pn_frame(pn, 1.0 / 60, pixels, stride, size), "frame")) return 1;
    if (!check(pn_touch(pn, PN_TOUCH_BEGAN, 0, 160, 96), "touch") ||
        !check(pn_touch(pn, PN_TOUCH_ENDED, 0, 160, 96), "touch"))
        return 1;
    long lit = 0;
    /* The sum is taken before the comparison, so a pixel adds 1 or 0. The fourth byte is left out:
       opaque black does not count as drawn. */
    for (size_t i = 0; i < size; i += 4)
        lit += pixels[i] + pixels[i + 1] + pixels[i + 2] > 0;
    free(pixels);
    if (!check(pn_destroy(pn), "destroy")) return 1;
    /* A quarter of the picture, 15360 of 61440 pixels, is the least that passes. */
    if (lit < 320 * 192 / 4) {
        fprintf(stderr, "FAIL: only %ld pixels drawn\n", lit);
        return 1;
    }
    printf("PASS: playnest %s drew %ld pixels\n", pn_version(), lit);
    return 0;
}
