package com.playnest.jvmhost;

import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.imageio.ImageIO;

/**
 * Compares a JVM host's run with the player's run of the same script: the same snapshots, pixel
 * for pixel, and the same host calls in the same order (the player's from its trace).
 *
 *   Compare PLAYER_SNAPSHOTS HOST_SNAPSHOTS PLAYER_TRACE HOST_CALLS
 */
public final class Compare {
    private static final Pattern METHOD = Pattern.compile("\"method\":\"([^\"]*)\"");
    private static final Pattern ARGS = Pattern.compile("\"args\":\\[(.*?)\\]");
    private static final Pattern STRING = Pattern.compile("\"((?:[^\"\\\\]|\\\\.)*)\"");

    public static void main(String[] a) throws IOException {
        List<String> problems = new ArrayList<>();
        File[] shots = new File(a[0]).listFiles((d, n) -> n.endsWith(".png"));
        if (shots == null || shots.length == 0) problems.add("the player wrote no snapshot");
        else Arrays.sort(shots);
        for (File p : shots == null ? new File[0] : shots) {
            File h = new File(a[1], p.getName());
            if (!h.exists()) {
                problems.add("no host snapshot " + p.getName());
                continue;
            }
            long differing = differingPixels(ImageIO.read(p), ImageIO.read(h));
            if (differing != 0) problems.add(p.getName() + ": " + differing + " pixels differ");
        }
        List<String> player = playerCalls(Path.of(a[2]));
        List<String> host = Files.readAllLines(Path.of(a[3]), StandardCharsets.UTF_8);
        if (!player.equals(host)) problems.add("host calls differ: player " + player + ", JVM host " + host);
        for (String p : problems)
            System.out.println("FAIL: " + p);
        if (problems.isEmpty())
            System.out.println("PASS: " + shots.length + " snapshots and " + host.size() + " host calls the same");
        System.exit(problems.isEmpty() ? 0 : 1);
    }

    static long differingPixels(BufferedImage x, BufferedImage y) {
        if (x.getWidth() != y.getWidth() || x.getHeight() != y.getHeight()) return -1;
        long n = 0;
        for (int j = 0; j < x.getHeight(); ++j)
            for (int i = 0; i < x.getWidth(); ++i)
                if (x.getRGB(i, j) != y.getRGB(i, j)) ++n;
        return n;
    }

    // The trace's host events as "method(arg|arg)", the JVM host's own form.
    static List<String> playerCalls(Path trace) throws IOException {
        List<String> out = new ArrayList<>();
        for (String line : Files.readAllLines(trace, StandardCharsets.UTF_8)) {
            if (!line.contains("\"ev\":\"host\"")) continue;
            Matcher m = METHOD.matcher(line), args = ARGS.matcher(line);
            if (!m.find() || !args.find()) continue;
            List<String> values = new ArrayList<>();
            Matcher s = STRING.matcher(args.group(1));
            while (s.find())
                values.add(s.group(1).replace("\\\"", "\"").replace("\\\\", "\\"));
            out.add(m.group(1) + "(" + String.join("|", values) + ")");
        }
        return out;
    }
}
