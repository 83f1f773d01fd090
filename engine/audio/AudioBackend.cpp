/*
 * Forwards the public back-end functions to the shared audio::System, handing over the back-end's
 * ownership.
 */
#include "audio/AudioBackend.h"

#include "audio/AudioSystem.h"

namespace pn {

void setAudioBackend(std::unique_ptr<AudioBackend> backend) {
    audio::System::get().setBackend(std::move(backend));
}

const char* audioBackendName() {
    return audio::System::get().backendName();
}

}  // namespace pn
