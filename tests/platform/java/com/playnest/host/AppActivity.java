package com.playnest.host;

import java.util.ArrayList;
import java.util.List;

public class AppActivity {
    public static final List<String> calls = new ArrayList<>();
    private static final AppActivity instance = new AppActivity();

    public static Object cppCall_logsth() {
        return instance;
    }

    public void sendAnalasticJni(String a, String b, String c) {
        calls.add("sendAnalasticJni(" + a + "|" + b + "|" + c + ")");
    }
}
