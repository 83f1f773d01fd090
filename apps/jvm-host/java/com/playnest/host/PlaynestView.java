package com.playnest.host;

import java.nio.ByteBuffer;

/**
 * The host view's side of libplaynest: each native forwards to the host API call of the same
 * name (include/playnest/playnest.h). Calls return the host API's codes (0 is success); every
 * call but nativeVideoEnded must come from the thread that called nativeCreate.
 */
public final class PlaynestView {
    public static final int OK = 0;
    public static final int ENDED = 1;
    public static final int TOUCH_BEGAN = 0, TOUCH_MOVED = 1, TOUCH_ENDED = 2, TOUCH_CANCELLED = 3;

    private PlaynestView() {}

    /** The handle of the new instance, or 0 (see nativeLastError). -1: the real clock. */
    public static native long nativeCreate(String writableDir, String assetDir, int width,
                                           int height, long seedClockSeconds);
    public static native int nativeSetString(long handle, String key, String value);
    public static native int nativeSetBool(long handle, String key, boolean value);
    public static native int nativeSetInt(long handle, String key, int value);
    public static native int nativeStart(long handle);
    public static native int nativeResize(long handle, int width, int height);
    /** pixels: a direct buffer of stride * height RGBA bytes, or null to skip drawing. */
    public static native int nativeFrame(long handle, double seconds, ByteBuffer pixels, int stride);
    public static native int nativeDraw(long handle, ByteBuffer pixels, int stride);
    /** x, y in surface pixels from the top left. */
    public static native int nativeTouch(long handle, int phase, int id, float x, float y);
    public static native int nativeBack(long handle);
    public static native int nativeBackground(long handle);
    public static native int nativeForeground(long handle);
    /** Any thread. */
    public static native int nativeVideoEnded(long handle);
    public static native int nativeDestroy(long handle);
    public static native String nativeLastError();
    public static native String nativeVersion();
}
