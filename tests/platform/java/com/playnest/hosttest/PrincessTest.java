package com.playnest.hosttest;

import com.playnest.host.MiniGameActivity;
import java.nio.file.Files;

/**
 * Loads the native library with the princess game into this JVM: the game asks the host for a
 * video, the host reports its end from its own thread, and the scene goes on on the main thread.
 */
public final class PrincessTest {
    private static int failures = 0;

    private static void check(boolean ok, String what) {
        System.out.println((ok ? "ok   " : "FAIL ") + what);
        if (!ok) failures++;
    }

    private static void endVideoFromHostThread() throws InterruptedException {
        Thread host = new Thread(MiniGameActivity::nativeCppEndVideo, "host-video");
        host.start();
        host.join();
    }

    public static void main(String[] args) throws Exception {
        System.load(args[0]); // the bridge, the engine and the games in one library
        String main = Thread.currentThread().getName();
        PrincessDriver.start(args[1], Files.createTempDirectory("playnest-princess").toString());
        PrincessDriver.runFrames(10);
        check(PrincessDriver.step() == 0, "the title shows");

        check(PrincessDriver.pick('c'), "figure c tapped");
        PrincessDriver.runFrames(130);
        check(PrincessDriver.step() == 1, "the video step after 2 s");
        check(MiniGameActivity.calls.contains("makeVideoView(kitoki)@" + main),
                "the host asked for kitoki's video: " + MiniGameActivity.calls);

        // The host may pause the engine while its video plays; it reports the end from its own
        // thread, and nothing of the scene runs there.
        PrincessDriver.pauseDirector();
        endVideoFromHostThread();
        check(PrincessDriver.directorPaused(), "nothing run on the host's thread");
        check(!PrincessDriver.endVeilShown(), "the scene untouched on the host's thread");
        PrincessDriver.runFrames(1);
        check(!PrincessDriver.directorPaused(), "director resumed on the main thread");
        check(PrincessDriver.endVeilShown(), "the video end reached the scene on the main thread");
        PrincessDriver.runFrames(70);
        check(PrincessDriver.step() == 2, "the first scene 1 s after the video");

        // The scene gone: a late video end reaches nobody and the engine still runs.
        PrincessDriver.leaveScene();
        check(PrincessDriver.step() == -1, "no princess scene left");
        PrincessDriver.pauseDirector();
        endVideoFromHostThread();
        PrincessDriver.runFrames(2);
        check(!PrincessDriver.directorPaused(), "no scene: director resumed, nothing else");

        System.out.println(failures == 0 ? "PASS" : failures + " failure(s)");
        System.exit(failures == 0 ? 0 : 1);
    }
}
