// What the spatializer's end-to-end test files share: the fixture that resets the world before
// each test, the block size and tolerance of the checks, and the spatial-audio engine's own
// rendering to compare against.
#pragma once

#include <DivorirSAWrapper.h>

#include <string>
#include <vector>

#include "TorvaneTestSupport.h"

namespace torvane_test {

inline constexpr float kTolerance = 1e-5f;
inline constexpr size_t kFrames = 480;  // 10 ms at 48 kHz

class SpatializerTest : public ::testing::Test {
  protected:
    void SetUp() override { resetWorld(); }
    Torvane& plugin = Torvane::get();
};

// The spatial-audio engine stand-in's own rendering of `block`, for comparison.
inline std::vector<float> kasoundsaRender(const std::vector<float>& block, size_t channels) {
    std::string model = platform::devicePath("/vendor/etc/hrtf5c.bin");
    DivorirSpatialAudio::DivorirSAWrapper engine(model.data());
    std::vector<float> out(block.size() / channels * 2);
    engine.Process(block.data(), out.data(), static_cast<int>(block.size() * sizeof(float)),
                   static_cast<int>(channels));
    return out;
}

}  // namespace torvane_test
