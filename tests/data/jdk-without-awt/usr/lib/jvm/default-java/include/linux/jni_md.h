/* jni_md.h beside it. */
