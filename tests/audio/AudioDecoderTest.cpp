#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"
#include "testing/TestFiles.h"

namespace pn::audiotest {
namespace {

namespace fs = std::filesystem;

TEST(AudioDecoder, MeasuresTheFixturesExactly) {
    struct Case {
        const char* file;
        double seconds;
    } cases[] = {{"tone_0_25.mp3", kTone025},
                 {"tone_0_5.mp3", kTone05},
                 {"tone_1_0.mp3", kTone10},
                 {"tone_1_5.mp3", kTone15}};
    for (const auto& c : cases) {
        auto d = AudioDecoder::duration(fixture(c.file));
        ASSERT_TRUE(d.has_value()) << c.file;
        // Well inside one frame: the encoder's delay and padding are trimmed.
        EXPECT_NEAR(*d, c.seconds, 0.002) << c.file;
    }
}

TEST(AudioDecoder, FilesWithoutAudioHaveNoLength) {
    test::TempDir tmp("pn_audio_decoder_bad");
    const fs::path dir = tmp.path();
    std::ofstream(dir / "empty.mp3").close();
    // The first frame header of a real file and nothing after it.
    tmp.write("cut.mp3", test::readFile(fixture("tone_1_0.mp3")).substr(0, 3));
    for (const std::string& p :
         {fixture("not_audio.mp3"), fixture("no_such_file.mp3"), (dir / "empty.mp3").string(),
          (dir / "cut.mp3").string(), dir.string(), std::string()})
        EXPECT_FALSE(AudioDecoder::duration(p).has_value()) << p;
}

TEST(AudioDecoder, ReadsAReplacedFileAgain) {
    // Downloaded content can replace a sound under the same name.
    test::TempDir tmp("pn_audio_decoder_replace");
    const fs::path p = tmp.file("sound.mp3");
    fs::copy_file(fixture("tone_0_5.mp3"), p, fs::copy_options::overwrite_existing);
    EXPECT_NEAR(*AudioDecoder::duration(p.string()), kTone05, 0.002);
    fs::copy_file(fixture("tone_1_5.mp3"), p, fs::copy_options::overwrite_existing);
    EXPECT_NEAR(*AudioDecoder::duration(p.string()), kTone15, 0.002);
}

}  // namespace
}  // namespace pn::audiotest
