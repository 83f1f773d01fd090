package com.playnest.host;

/** The activity the library calls back: stop the host's music, play a video. */
public class MiniGameActivity {
    private static final MiniGameActivity instance = new MiniGameActivity();

    /** The library's way to the activity object. */
    public static Object cppCall_logsth() {
        return instance;
    }

    public void stopMusicJni() {
        HostCalls.record("stopMusicJni");
    }

    /** The library pauses and waits for the video's end (PlaynestView.nativeVideoEnded). */
    public void makeVideoView(String path) {
        HostCalls.record("makeVideoView", path);
    }

    /** The older way to report the video's end; the same as PlaynestView.nativeVideoEnded. */
    public static native void nativeCppEndVideo();
}
