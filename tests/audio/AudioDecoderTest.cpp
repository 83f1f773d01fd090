#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "AudioTestSupport.h"
#include "audio/AudioDecoder.h"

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
    fs::path dir = fs::temp_directory_path() / "pn_audio_decoder_bad";
    fs::create_directories(dir);
    std::ofstream(dir / "empty.mp3").close();
    {
        // The first frame header of a real file and nothing after it.
        std::ifstream in(fixture("tone_1_0.mp3"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(dir / "cut.mp3", std::ios::binary).write(bytes.data(), 3);
    }
    for (const std::string& p :
         {fixture("not_audio.mp3"), fixture("no_such_file.mp3"), (dir / "empty.mp3").string(),
          (dir / "cut.mp3").string(), dir.string(), std::string()})
        EXPECT_FALSE(AudioDecoder::duration(p).has_value()) << p;
    fs::remove_all(dir);
}

TEST(AudioDecoder, ReadsAReplacedFileAgain) {
    // Downloaded content can replace a sound under the same name.
    fs::path p = fs::temp_directory_path() / "pn_audio_decoder_replace.mp3";
    fs::copy_file(fixture("tone_0_5.mp3"), p, fs::copy_options::overwrite_existing);
    EXPECT_NEAR(*AudioDecoder::duration(p.string()), kTone05, 0.002);
    fs::copy_file(fixture("tone_1_5.mp3"), p, fs::copy_options::overwrite_existing);
    EXPECT_NEAR(*AudioDecoder::duration(p.string()), kTone15, 0.002);
    fs::remove(p);
}

}  // namespace
}  // namespace pn::audiotest
