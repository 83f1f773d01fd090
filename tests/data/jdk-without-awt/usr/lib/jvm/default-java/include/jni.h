/* jni.h of a JDK without AWT: the bridge must be found from this alone. */
