// One libFuzzer target; PN_FUZZ_TARGET names the reader entry it drives.
#include <cstdio>
#include <cstdlib>

#include "Entries.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    pnfuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static is set on the first input only; the target name is fixed at compile time, so one
    // lookup serves the whole run.
    static const pnfuzz::Entry entry = pnfuzz::entryFor(PN_FUZZ_TARGET);
    if (!entry) {
        fprintf(stderr, "no fuzz entry named %s\n", PN_FUZZ_TARGET);
        std::abort();
    }
    std::string problem = entry(data, size);
    if (!problem.empty()) {
        fprintf(stderr, "%s: %s\n", PN_FUZZ_TARGET, problem.c_str());
        // libFuzzer counts an abort as a crash and keeps the input that caused it.
        std::abort();
    }
    return 0;
}
