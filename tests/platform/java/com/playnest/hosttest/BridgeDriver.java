package com.playnest.hosttest;

/** Native hooks into the library, for the test only. */
public final class BridgeDriver {
    private BridgeDriver() {}

    /** Installs a bridge for another host package ("" = the library's own default bridge). */
    public static native void useHostPackage(String jniPackage);
    public static native void stopMusic();
    public static native void makeVideoView(String path);
    /** Calls makeVideoView from a new native (non-Java) thread and waits for it. */
    public static native void makeVideoViewFromNativeThread(String path);
    /** Passes raw bytes (UTF-8, possibly malformed) as the argument. */
    public static native void makeVideoViewBytes(byte[] utf8);
    public static native void sendAnalastic(String a, String b, String c);
    /** A direct call with any signature and string arguments; returns whether it was delivered. */
    public static native boolean rawCall(String hostClass, String method, String sig, String[] args);
    /** Whether the last call through the bridge reached the host. */
    public static native boolean lastDelivered();
    /** Installs an end-video handler that counts and notes the director's state and thread. */
    public static native void installEndVideoHandler();
    public static native void clearEndVideoHandler();
    public static native void pauseDirector();
    public static native boolean directorPaused();
    public static native int endVideoCount();
    /** Whether the director was running when the handler last ran. */
    public static native boolean endVideoSawResumed();
    /** Whether the handler last ran on the thread that runs the frames. */
    public static native boolean endVideoOnMainThread();
    /** Runs one frame of the engine's main loop (on this thread, the main thread here). */
    public static native void runFrame();
}
