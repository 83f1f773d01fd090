package com.playnest.jvmhost;

import com.playnest.host.HostCalls;
import com.playnest.host.PlaynestView;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * A host without Android: loads libplaynest, plays a content key from a script of steps through
 * the host view's natives, writes PNG snapshots of its pixel buffer and the host calls it
 * received. The steps are the player's, with points as numbers (design points, origin lower
 * left): wait, tap, down, move, up, touch ID PHASE, drag, key back, snapshot, host end-video,
 * background, foreground, quit. Their timing is the player's: a step starts when the one before
 * needs no more frames, a headless frame is 1/60 s.
 *
 *   java -Djava.library.path=LIBDIR com.playnest.jvmhost.JvmHost --assets DIR --writable DIR
 *        --key KEY --script FILE [--seed N] [--snapshot-dir DIR] [--calls FILE]
 *        [--draw-every N]
 */
public final class JvmHost {
    static final int DESIGN_W = 1024, DESIGN_H = 614;
    static final double FRAME = 1.0 / 60.0;

    String assets, writable, key, script, snapshotDir = ".", callsFile;
    long seed = -1;
    // Frames drawn: every one, as a view does; N: every N-th; 0: only snapshots.
    int drawEvery = 1;
    long frames = 0;
    int width = DESIGN_W, height = DESIGN_H;
    long handle;
    ByteBuffer pixels;

    public static void main(String[] args) throws Exception {
        JvmHost h = new JvmHost();
        for (int i = 0; i + 1 < args.length; i += 2) {
            String v = args[i + 1];
            switch (args[i]) {
                case "--assets": h.assets = v; break;
                case "--writable": h.writable = v; break;
                case "--key": h.key = v; break;
                case "--script": h.script = v; break;
                case "--seed": h.seed = Long.parseLong(v); break;
                case "--snapshot-dir": h.snapshotDir = v; break;
                case "--calls": h.callsFile = v; break;
                case "--draw-every": h.drawEvery = Integer.parseInt(v); break;
                default: usage("unknown option " + args[i]);
            }
        }
        if (h.assets == null || h.writable == null || h.key == null || h.script == null)
            usage("--assets, --writable, --key and --script are needed");
        System.loadLibrary("playnest");
        System.exit(h.run());
    }

    static void usage(String why) {
        System.err.println("jvm-host: " + why);
        System.exit(2);
    }

    int run() throws IOException {
        List<String> lines = Files.readAllLines(Path.of(script), StandardCharsets.UTF_8);
        handle = PlaynestView.nativeCreate(writable, assets, width, height, seed);
        if (handle == 0) return fail("create: " + PlaynestView.nativeLastError());
        pixels = ByteBuffer.allocateDirect(width * height * 4);
        check(PlaynestView.nativeSetString(handle, "gameKey", key), "gameKey");
        check(PlaynestView.nativeSetBool(handle, "isSever", false), "isSever");
        check(PlaynestView.nativeStart(handle), "start");
        int code = play(lines);
        if (callsFile != null) Files.write(Path.of(callsFile), HostCalls.all(), StandardCharsets.UTF_8);
        check(PlaynestView.nativeDestroy(handle), "destroy");
        return code;
    }

    static int fail(String why) {
        System.err.println("jvm-host: FAIL " + why);
        return 1;
    }

    static void check(int rc, String what) {
        if (rc != PlaynestView.OK && rc != PlaynestView.ENDED)
            throw new IllegalStateException(what + ": " + rc + " " + PlaynestView.nativeLastError());
    }

    // --- the step loop, frame for frame as the player's --------------------------------------
    Step busy = null;
    double elapsed = 0;

    int play(List<String> lines) throws IOException {
        int next = 0;
        while (true) {
            while (busy == null && next < lines.size()) {
                String line = lines.get(next++);
                int hash = line.indexOf('#');
                String text = (hash >= 0 ? line.substring(0, hash) : line).trim();
                if (text.isEmpty()) continue;
                Step s = Step.parse(text, next);
                if (s.kind.equals("quit")) return 0;
                begin(s);
            }
            if (busy == null && next >= lines.size()) return 0;
            boolean draw = drawEvery > 0 && ++frames % drawEvery == 0;
            int rc = PlaynestView.nativeFrame(handle, FRAME, draw ? pixels : null, width * 4);
            if (rc == PlaynestView.ENDED) return 0;
            check(rc, "frame");
            frameDone();
        }
    }

    void begin(Step s) throws IOException {
        elapsed = 0;
        switch (s.kind) {
            case "wait": if (s.seconds >= FRAME / 2) busy = s; break;
            case "tap": touch(PlaynestView.TOUCH_BEGAN, 0, s.x[0], s.y[0]); busy = s; break;
            case "drag": touch(PlaynestView.TOUCH_BEGAN, 0, s.x[0], s.y[0]); busy = s; break;
            case "down": touch(PlaynestView.TOUCH_BEGAN, s.id, s.x[0], s.y[0]); break;
            case "move": touch(PlaynestView.TOUCH_MOVED, s.id, s.x[0], s.y[0]); break;
            case "up": touch(PlaynestView.TOUCH_ENDED, s.id, s.x[0], s.y[0]); break;
            case "key": check(PlaynestView.nativeBack(handle), "back"); break;
            case "end-video": check(PlaynestView.nativeVideoEnded(handle), "video end"); break;
            case "background": check(PlaynestView.nativeBackground(handle), "background"); break;
            case "foreground": check(PlaynestView.nativeForeground(handle), "foreground"); break;
            case "snapshot": snapshot(s.name); break;
            case "none": break;
            default: throw new IllegalStateException("step " + s.kind);
        }
    }

    void frameDone() {
        if (busy == null) return;
        Step s = busy;
        elapsed += FRAME;
        boolean over = elapsed >= s.seconds - FRAME / 2;
        if (s.kind.equals("wait")) {
            if (over) busy = null;
        } else if (s.kind.equals("tap")) {
            touch(PlaynestView.TOUCH_ENDED, 0, s.x[0], s.y[0]);
            busy = null;
        } else if (s.kind.equals("drag")) {
            // A straight line at an even pace, as the player moves a finger (float steps).
            double fraction = over || s.seconds <= 0 ? 1.0 : elapsed / s.seconds;
            float dx = s.x[0] - s.x[1], dy = s.y[0] - s.y[1];
            double length = (float) Math.sqrt(dx * dx + dy * dy);
            double want = Math.min(1.0, fraction) * length;
            float t = length > 0 ? (float) (want / length) : 1.0f;
            t = Math.min(1.0f, Math.max(0.0f, t));
            float x = s.x[0] + (s.x[1] - s.x[0]) * t, y = s.y[0] + (s.y[1] - s.y[0]) * t;
            touch(PlaynestView.TOUCH_MOVED, 0, x, y);
            if (over) {
                touch(PlaynestView.TOUCH_ENDED, 0, x, y);
                busy = null;
            }
        }
    }

    // Design points to surface pixels, as a view reports a finger.
    void touch(int phase, int id, float x, float y) {
        float px = x * width / DESIGN_W, py = (DESIGN_H - y) * height / DESIGN_H;
        check(PlaynestView.nativeTouch(handle, phase, id, px, py), "touch");
    }

    void snapshot(String name) throws IOException {
        check(PlaynestView.nativeDraw(handle, pixels, width * 4), "draw");
        BufferedImage img = new BufferedImage(width, height, BufferedImage.TYPE_INT_ARGB);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int i = (y * width + x) * 4;
                int r = pixels.get(i) & 0xFF, g = pixels.get(i + 1) & 0xFF;
                int b = pixels.get(i + 2) & 0xFF, a = pixels.get(i + 3) & 0xFF;
                img.setRGB(x, y, (a << 24) | (r << 16) | (g << 8) | b);
            }
        File out = name.contains("/") ? new File(name) : new File(snapshotDir, name);
        ImageIO.write(img, "png", out);
        System.out.println("snapshot " + out);
    }

    /** One script line. */
    static final class Step {
        String kind, name;
        int id;
        double seconds;
        float[] x = new float[2], y = new float[2];

        static Step parse(String text, int lineNo) {
            String[] w = text.split("\\s+");
            Step s = new Step();
            s.kind = w[0];
            try {
                switch (w[0]) {
                    case "wait": s.seconds = Double.parseDouble(w[1]); break;
                    case "tap": case "down": case "move": case "up": s.point(w, 1, 0); break;
                    case "touch":
                        s.id = Integer.parseInt(w[1]);
                        s.kind = w[2];
                        s.point(w, 3, 0);
                        break;
                    case "drag":
                        s.point(w, 1, 0);
                        s.point(w, 3, 1);
                        s.seconds = Double.parseDouble(w[5]);
                        break;
                    case "key": if (!w[1].equals("back")) throw new IllegalArgumentException(); break;
                    case "host":
                        if (!w[1].equals("end-video")) throw new IllegalArgumentException();
                        s.kind = "end-video";
                        break;
                    case "snapshot": s.name = w[1]; break;
                    case "background": case "foreground": case "quit": break;
                    case "dump": s.kind = "none"; break;  // node dumps are the player's
                    default: throw new IllegalArgumentException();
                }
            } catch (RuntimeException e) {
                usage("script line " + lineNo + ": not a step this host plays (points are numbers): " + text);
            }
            return s;
        }

        void point(String[] w, int at, int slot) {
            x[slot] = Float.parseFloat(w[at]);
            y[slot] = Float.parseFloat(w[at + 1]);
        }
    }
}
