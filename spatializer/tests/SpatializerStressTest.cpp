// Two instances stream while binder threads switch engines and set parameters on them. Run under
// ThreadSanitizer in CI. Invariants: every block gets one status record with whole-frame counts;
// every output frame has equal sides (the input is left-right symmetric, so both engines and any
// fade give L == R, while multichannel input passed through as stereo would not) and stays within
// the input's level; once the switching stops both instances settle on the last engine chosen.
#include <thread>

#include "TorvaneTestSupport.h"

namespace torvane_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;

constexpr size_t kFrames = 240;
constexpr int kBlocks = 150;
constexpr float kInput = 0.8f;   // every channel but these two
constexpr float kCentre = 0.6f;  // front centre
constexpr float kLfe = 0.1f;

// Left-right symmetric 5.1 or 7.1.4 frames: channel 2 is the centre, channel 3 the LFE.
std::vector<float> symmetricBlock(size_t channels) {
    std::vector<float> block = constantBlock(kFrames, channels, kInput);
    for (size_t f = 0; f < kFrames; f++) {
        block[f * channels + 2] = kCentre;
        block[f * channels + 3] = kLfe;
    }
    return block;
}

// What engine 0 renders: the mean of the channels.
float meanOf(size_t channels) {
    return (kInput * static_cast<float>(channels - 2) + kCentre + kLfe) /
           static_cast<float>(channels);
}

struct Stream {
    int blocks = 0;
    int badStatus = 0;
    int unequalSides = 0;
    int64_t produced = 0;
    float loudest = 0.0f;
    bool stalled = false;
};

void streamBlocks(Instance& instance, int blocks, Stream* result) {
    const std::vector<float> block = symmetricBlock(instance.inChannels);
    std::vector<float> out;
    for (int i = 0; i < blocks; i++) {
        auto status = instance.pass(block, &out);
        if (!status) {
            result->stalled = true;
            return;
        }
        result->blocks++;
        result->produced += status->fmqProduced;
        if (status->status != 0 ||
            status->fmqConsumed != static_cast<int32_t>(kFrames * instance.inChannels) ||
            status->fmqProduced != static_cast<int32_t>(kFrames * 2)) {
            result->badStatus++;
        }
        for (size_t i = 0; i + 1 < out.size(); i += 2) {
            if (out[i] != out[i + 1]) result->unequalSides++;
            result->loudest = std::max(result->loudest, std::abs(out[i]));
        }
    }
}

TEST(SpatializerStressTest, StreamingSurvivesConcurrentSwitchesAndParameters) {
    resetWorld();
    Instance a = startInstance(0x3f, kFrames);
    Instance b = startInstance(0x2d63f, kFrames);
    ASSERT_TRUE(a.client && b.client);

    Stream streamA, streamB;
    std::atomic<bool> streaming{true};
    std::thread clientA([&] { streamBlocks(a, kBlocks, &streamA); });
    std::thread clientB([&] { streamBlocks(b, kBlocks, &streamB); });
    std::thread switcher([&] {
        for (int i = 0; streaming; i++) {
            a.effect->setParameter(vendorParameter(setRecordInt(0x120, i % 2)));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::thread setter([&] {
        const float direction[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
        for (int i = 0; streaming; i++) {
            b.effect->setParameter(vendorParameter(setRecordInt(0x130, i % 2 ? 270 : 0)));
            b.effect->setParameter(vendorParameter(setRecord(6, direction, sizeof(direction))));
            AudioDeviceDescription device;
            device.type = i % 2 ? AudioDeviceType::OUT_SPEAKER : AudioDeviceType::OUT_HEADPHONE;
            a.effect->setParameter(Parameter::make<Parameter::deviceDescription>(
                std::vector<AudioDeviceDescription>{device}));
            Parameter reply;
            b.effect->getParameter(vendorId({4, 0, 0, 0}), &reply);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    clientA.join();
    clientB.join();
    streaming = false;
    switcher.join();
    setter.join();

    for (const Stream* stream : {&streamA, &streamB}) {
        EXPECT_FALSE(stream->stalled);
        EXPECT_EQ(stream->blocks, kBlocks);
        EXPECT_EQ(stream->badStatus, 0);
        EXPECT_EQ(stream->unequalSides, 0);
        EXPECT_EQ(stream->produced, static_cast<int64_t>(kBlocks) * kFrames * 2);
        EXPECT_LE(stream->loudest, kInput + 1e-5f);
    }

    // Settled: engine 0 everywhere after a whole switch at most.
    ASSERT_TRUE(a.effect->setParameter(vendorParameter(setRecordInt(0x120, kVexal))).isOk());
    const std::vector<float> block6 = symmetricBlock(6);
    const std::vector<float> block12 = symmetricBlock(12);
    std::vector<float> outA, outB;
    for (int i = 0; i < 12; i++) {
        ASSERT_TRUE(a.pass(block6, &outA));
        ASSERT_TRUE(b.pass(block12, &outB));
    }
    ASSERT_EQ(outA.size(), kFrames * 2);
    ASSERT_EQ(outB.size(), kFrames * 2);
    EXPECT_NEAR(outA.front(), meanOf(6), 1e-5f);
    EXPECT_NEAR(outB.back(), meanOf(12), 1e-5f);
    stopInstance(a);
    stopInstance(b);
}

}  // namespace
}  // namespace torvane_test
