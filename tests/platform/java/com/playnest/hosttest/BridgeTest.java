package com.playnest.hosttest;

import com.playnest.host.AppActivity;
import com.playnest.host.MiniGameActivity;
import java.nio.charset.StandardCharsets;
import java.util.List;

/**
 * Loads the library into this JVM, makes the library call the host classes and reports back
 * through the native entry. Exits non-zero on the first wrong outcome.
 */
public final class BridgeTest {
    private static int failures = 0;

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    private static void checkCalls(List<String> actual, List<String> expected, String what) {
        check(actual.equals(expected), what + ": expected " + expected + ", got " + actual);
    }

    private static void endVideoFromHostThread() throws InterruptedException {
        Thread host = new Thread(MiniGameActivity::nativeCppEndVideo, "host-video");
        host.start();
        host.join();
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]); // the bridge library
        System.load(args[1]); // the test hooks, which use the bridge library's engine
        String main = Thread.currentThread().getName();

        // The three calls, with their arguments as Java strings.
        BridgeDriver.stopMusic();
        check(BridgeDriver.lastDelivered(), "stopMusicJni delivered");
        BridgeDriver.makeVideoView("princess_rose \ud55c\uae00 \ud83c\udf39");
        BridgeDriver.sendAnalastic("open", "", "story 3");
        checkCalls(MiniGameActivity.calls,
                List.of("stopMusicJni()", "makeVideoView(princess_rose \ud55c\uae00 \ud83c\udf39)@" + main),
                "MiniGameActivity calls");
        checkCalls(AppActivity.calls, List.of("sendAnalasticJni(open||story 3)"), "AppActivity calls");
        check(MiniGameActivity.getterCalls == 2, "activity looked up once per call");

        // From a thread the JVM does not know: attached for the call.
        MiniGameActivity.calls.clear();
        BridgeDriver.makeVideoViewFromNativeThread("from native");
        check(MiniGameActivity.calls.size() == 1
                        && MiniGameActivity.calls.get(0).startsWith("makeVideoView(from native)@")
                        && !MiniGameActivity.calls.get(0).endsWith("@" + main),
                "call from a native thread: " + MiniGameActivity.calls);

        // Malformed UTF-8 reaches the host as replacement characters, not as a JVM abort.
        MiniGameActivity.calls.clear();
        BridgeDriver.makeVideoViewBytes(new byte[] {'a', (byte) 0xC3, 'b', (byte) 0xED, (byte) 0xA0,
                (byte) 0x80, (byte) 0xE2, (byte) 0x82, (byte) 0xAC});
        checkCalls(MiniGameActivity.calls,
                List.of("makeVideoView(a\ufffdb\ufffd\ufffd\ufffd\u20ac)@" + main), "malformed UTF-8");

        // A call whose signature is not the bridge's shape is refused before reaching JNI.
        check(!BridgeDriver.rawCall("MiniGameActivity", "makeVideoView", "(I)V", new String[] {"1"}),
                "non-string signature refused");
        check(!BridgeDriver.rawCall("MiniGameActivity", "makeVideoView", "(Ljava/lang/String;)V",
                        new String[] {}),
                "argument count mismatch refused");
        check(MiniGameActivity.calls.size() == 1, "nothing reached the host");

        // The host reports the end of the video from its own thread: at the next frame, on the
        // main thread, the director resumes and then the handler runs.
        BridgeDriver.installEndVideoHandler();
        BridgeDriver.pauseDirector();
        endVideoFromHostThread();
        check(BridgeDriver.endVideoCount() == 0, "end video not run inside the host's call");
        check(BridgeDriver.directorPaused(), "director not touched from the host's thread");
        BridgeDriver.runFrame();
        check(BridgeDriver.endVideoCount() == 1, "end video run at the next frame");
        check(!BridgeDriver.directorPaused(), "director resumed");
        check(BridgeDriver.endVideoSawResumed(), "director resumed before the handler ran");
        check(BridgeDriver.endVideoOnMainThread(), "handler run on the main thread");
        // Nobody waiting for the video (no princess scene): the engine still runs again.
        BridgeDriver.clearEndVideoHandler();
        BridgeDriver.pauseDirector();
        endVideoFromHostThread();
        BridgeDriver.runFrame();
        check(BridgeDriver.endVideoCount() == 1, "no princess scene: no handler run");
        check(!BridgeDriver.directorPaused(), "no princess scene: director resumed");

        // Host classes without the getter, with a null activity, missing or throwing methods,
        // or missing altogether: no call, no crash, no exception left pending.
        BridgeDriver.useHostPackage("com/playnest/hostless/");
        BridgeDriver.stopMusic();
        check(!BridgeDriver.lastDelivered(), "no getter: not delivered");
        BridgeDriver.makeVideoView("x");
        check(com.playnest.hostless.MiniGameActivity.calls.isEmpty(), "no getter: nothing called");

        BridgeDriver.useHostPackage("com/playnest/hostnull/");
        BridgeDriver.stopMusic();
        check(!BridgeDriver.lastDelivered(), "null activity: not delivered");
        check(com.playnest.hostnull.MiniGameActivity.getterCalls == 1
                        && com.playnest.hostnull.MiniGameActivity.stopCalls == 0,
                "null activity: getter asked, method not called");

        BridgeDriver.useHostPackage("com/playnest/hostpartial/");
        BridgeDriver.makeVideoView("y");
        check(!BridgeDriver.lastDelivered(), "missing method: not delivered");
        BridgeDriver.stopMusic();
        check(!BridgeDriver.lastDelivered() && com.playnest.hostpartial.MiniGameActivity.stopCalls == 1,
                "throwing method: called, exception cleared");
        BridgeDriver.sendAnalastic("a", "b", "c");
        check(!BridgeDriver.lastDelivered(), "missing class: not delivered");

        BridgeDriver.useHostPackage("");
        MiniGameActivity.calls.clear();
        BridgeDriver.stopMusic();
        checkCalls(MiniGameActivity.calls, List.of("stopMusicJni()"), "default bridge again");

        System.out.println(failures == 0 ? "PASS" : failures + " failure(s)");
        System.exit(failures == 0 ? 0 : 1);
    }
}
