package com.playnest.hostless;

import java.util.ArrayList;
import java.util.List;

/** A host class without the activity getter: every call must be a no-op. */
public class MiniGameActivity {
    public static final List<String> calls = new ArrayList<>();

    public void stopMusicJni() {
        calls.add("stopMusicJni()");
    }

    public void makeVideoView(String path) {
        calls.add("makeVideoView(" + path + ")");
    }
}
