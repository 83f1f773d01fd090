package com.playnest.host;

/** The activity that receives analytics. */
public class AppActivity {
    private static final AppActivity instance = new AppActivity();

    public static Object cppCall_logsth() {
        return instance;
    }

    public void sendAnalasticJni(String a, String b, String c) {
        HostCalls.record("sendAnalasticJni", a, b, c);
    }
}
