package com.playnest.host;

import java.util.ArrayList;
import java.util.List;

/** Every call the library made to the host's activities, in order, as "method(arg|arg)". */
public final class HostCalls {
    private static final List<String> calls = new ArrayList<>();

    private HostCalls() {}

    static synchronized void record(String method, String... args) {
        calls.add(method + "(" + String.join("|", args) + ")");
    }

    public static synchronized List<String> all() {
        return new ArrayList<>(calls);
    }
}
