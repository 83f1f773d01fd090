package com.playnest.host;

import java.util.ArrayList;
import java.util.List;

/** A stand-in for the host activity: records what the library asks of it. */
public class MiniGameActivity {
    public static final List<String> calls = new ArrayList<>();
    public static int getterCalls = 0;
    private static final MiniGameActivity instance = new MiniGameActivity();

    public static Object cppCall_logsth() {
        synchronized (calls) {
            getterCalls++;
        }
        return instance;
    }

    public void stopMusicJni() {
        record("stopMusicJni()");
    }

    public void makeVideoView(String path) {
        record("makeVideoView(" + path + ")@" + Thread.currentThread().getName());
    }

    private static void record(String s) {
        synchronized (calls) {
            calls.add(s);
        }
    }

    public static native void nativeCppEndVideo();
}
