// Shared set-up of the audio tests: a fresh harness (virtual clock) and a fresh audio state.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "audio/AudioMonitor.h"
#include "testing/Harness.h"

namespace pn::audiotest {

inline std::string fixture(const std::string& name) {
    return std::string(PLAYNEST_TEST_DATA) + "/audio/" + name;
}

// Decoded lengths of the fixtures (see tests/data/audio/make-fixtures.sh).
constexpr double kTone025 = 0.25;
constexpr double kTone05 = 0.5;
constexpr double kTone10 = 1.0;
constexpr double kTone15 = 1.5;
constexpr double kFrame = 1.0 / 60.0;

class AudioTest : public ::testing::Test {
  protected:
    void SetUp() override { AudioMonitor::reset(); }
    void TearDown() override { AudioMonitor::reset(); }

    test::Harness h;
};

}  // namespace pn::audiotest
