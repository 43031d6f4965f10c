// Two instances stream while binder threads switch engines and set parameters on them. Run under
// ThreadSanitizer in CI. Invariants: every block gets one status record with whole-frame counts,
// no output sample exceeds the louder engine's level, and once the switching stops both
// instances settle on the last engine chosen.
#include <thread>

#include "TorvaneTestSupport.h"

namespace torvane_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;

constexpr size_t kFrames = 240;
constexpr int kBlocks = 150;
constexpr float kInput = 0.8f;  // engine 1 renders 0.4, engine 0 0.8

struct Stream {
    int blocks = 0;
    int badStatus = 0;
    int64_t produced = 0;
    float loudest = 0.0f;
    bool stalled = false;
};

void streamBlocks(Instance& instance, int blocks, Stream* result) {
    const std::vector<float> block = constantBlock(kFrames, instance.inChannels, kInput);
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
        for (float value : out) result->loudest = std::max(result->loudest, std::abs(value));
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
        EXPECT_EQ(stream->produced, static_cast<int64_t>(kBlocks) * kFrames * 2);
        EXPECT_LE(stream->loudest, kInput + 1e-5f);
    }

    // Settled: engine 0 everywhere after a whole switch at most.
    ASSERT_TRUE(a.effect->setParameter(vendorParameter(setRecordInt(0x120, kVexal))).isOk());
    const std::vector<float> block6 = constantBlock(kFrames, 6, kInput);
    const std::vector<float> block12 = constantBlock(kFrames, 12, kInput);
    std::vector<float> outA, outB;
    for (int i = 0; i < 12; i++) {
        ASSERT_TRUE(a.pass(block6, &outA));
        ASSERT_TRUE(b.pass(block12, &outB));
    }
    ASSERT_EQ(outA.size(), kFrames * 2);
    ASSERT_EQ(outB.size(), kFrames * 2);
    EXPECT_NEAR(outA.front(), kInput, 1e-5f);
    EXPECT_NEAR(outB.back(), kInput, 1e-5f);
    stopInstance(a);
    stopInstance(b);
}

}  // namespace
}  // namespace torvane_test
