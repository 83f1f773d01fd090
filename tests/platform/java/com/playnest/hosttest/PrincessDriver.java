package com.playnest.hosttest;

/** Native hooks into the library that holds the princess game, for the test only. */
public final class PrincessDriver {
    private PrincessDriver() {}

    /** Runs the princess scene on the demo content in `demoRoot`. */
    public static native void start(String demoRoot, String writableDir);
    public static native void runFrames(int n);
    /** The step of the live princess scene; -1 when there is none. */
    public static native int step();
    /** Taps the title figure of a letter (a to f); false when there is no such figure. */
    public static native boolean pick(char letter);
    /** Whether the scene shows the veil it lays over itself at the end of a video. */
    public static native boolean endVeilShown();
    /** Replaces the princess scene by an empty scene and lets it go. */
    public static native void leaveScene();
    public static native void pauseDirector();
    public static native boolean directorPaused();
}
