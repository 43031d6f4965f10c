// Vendor parameter payloads come from the client as raw bytes, both ways. The first byte picks
// the direction (even: SET, odd: GET), the rest is the payload. Any payload must be answered
// without a read outside it, and a GET reply is a whole record: 16 bytes and at most 112 of value.
#include <aidl/android/hardware/audio/effect/IEffect.h>
#include <android-base/logging.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

#include "../tests/TorvaneRecords.h"

namespace {

using ::aidl::android::hardware::audio::effect::IEffect;
using ::aidl::android::hardware::audio::effect::Parameter;
using ::aidl::android::media::audio::common::AudioChannelLayout;
using ::aidl::android::media::audio::common::AudioFormatType;
using ::aidl::android::media::audio::common::AudioUuid;
using ::aidl::android::media::audio::common::PcmType;

std::shared_ptr<IEffect> openEffect() {
    void* plugin = dlopen(TORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) std::abort();
    using Create = int32_t (*)(const AudioUuid*, std::shared_ptr<IEffect>*);
    auto create = reinterpret_cast<Create>(dlsym(plugin, "createEffect"));
    const AudioUuid uuid = {static_cast<int32_t>(0xBB8C97A8),
                            0xCC6C,
                            0x11EC,
                            0x9D64,
                            {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};
    std::shared_ptr<IEffect> effect;
    if (create == nullptr || create(&uuid, &effect) != 0) std::abort();
    Parameter::Common common;
    for (auto* config : {&common.input, &common.output}) {
        config->base.sampleRate = 48000;
        config->base.format.type = AudioFormatType::PCM;
        config->base.format.pcm = PcmType::FLOAT_32_BIT;
        config->frameCount = 480;
    }
    common.input.base.channelMask = AudioChannelLayout::make<AudioChannelLayout::layoutMask>(
        AudioChannelLayout::LAYOUT_5POINT1);
    common.output.base.channelMask =
        AudioChannelLayout::make<AudioChannelLayout::layoutMask>(AudioChannelLayout::LAYOUT_STEREO);
    IEffect::OpenEffectReturn ret;
    if (!effect->open(common, std::nullopt, &ret).isOk()) std::abort();
    return effect;
}

}  // namespace

// Refused payloads are logged by design; a run of a million inputs keeps stderr quiet.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    android::base::SetMinimumLogSeverity(android::base::FATAL);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::shared_ptr<IEffect> effect = openEffect();
    if (size == 0) return 0;
    const std::vector<uint8_t> payload(data + 1, data + size);
    if (data[0] % 2 == 0) {
        effect->setParameter(torvane_test::vendorParameter(payload));
        return 0;
    }
    Parameter param;
    if (!effect->getParameter(torvane_test::vendorId(payload), &param).isOk()) return 0;
    const std::vector<uint8_t> reply = torvane_test::replyBytes(param);
    if (reply.size() < 16 || reply.size() > 128) std::abort();
    uint32_t vsize;
    memcpy(&vsize, reply.data() + 8, sizeof(vsize));
    if (reply.size() != 16 + vsize) std::abort();
    return 0;
}
