package com.playnest.hostnull;

/** The getter exists but there is no activity (yet). */
public class MiniGameActivity {
    public static int getterCalls = 0;
    public static int stopCalls = 0;

    public static Object cppCall_logsth() {
        getterCalls++;
        return null;
    }

    public void stopMusicJni() {
        stopCalls++;
    }
}
