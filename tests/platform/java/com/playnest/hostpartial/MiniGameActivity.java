package com.playnest.hostpartial;

/** Lacks makeVideoView; stopMusicJni throws. There is no AppActivity in this package. */
public class MiniGameActivity {
    public static int stopCalls = 0;
    private static final MiniGameActivity instance = new MiniGameActivity();

    public static Object cppCall_logsth() {
        return instance;
    }

    public void stopMusicJni() {
        stopCalls++;
        throw new IllegalStateException("music service gone");
    }
}
