// libtorvane as the platform's effect factory loads it (dlopen, entry points by name), data files
// for its spatial-audio engine, and the audio framework's side of an open instance.
#pragma once

#include <DiVorirEffectControl.h>
#include <KasoundsaControl.h>
#include <KasoundsaFiles.h>
#include <VexalSpatializerControl.h>
#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <aidl/android/hardware/audio/effect/Volume.h>
#include <android-base/properties.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <platform/DeviceRoot.h>
#include <platform/PropertyStore.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "BoundedClose.h"
#include "TestEffect.h"
#include "TorvaneRecords.h"

namespace torvane_test {

using namespace ::obt_test;
using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::VendorExtension;
using ::aidl::android::media::audio::common::AudioUuid;

inline constexpr int32_t k5Point1 = 0x3f;
inline constexpr int32_t k7Point1 = 0x63f;
inline constexpr int32_t k7Point1Point4 = 0x2d63f;
inline constexpr uint32_t kDataBit = 0x800;
inline constexpr int kVexal = 0;
inline constexpr int kVarnok = 1;

inline const AudioUuid kImplUuid = {
    static_cast<int32_t>(0xBB8C97A8), 0xCC6C, 0x11EC, 0x9D64, {0x02, 0x42, 0xAC, 0x12, 0x00, 0x02}};

// The plug-in, loaded once for the process and never unloaded (as the factory keeps it).
struct Torvane {
    using Create = int32_t (*)(const AudioUuid*, std::shared_ptr<IEffect>*);
    using Query = int32_t (*)(const AudioUuid*, Descriptor*);
    using Destroy = int32_t (*)(const std::shared_ptr<IEffect>&);
    using IsSupported = bool (*)(const AudioUuid*);
    using UpdateType = void (*)(int);
    using Persist = void (*)();

    void* handle = nullptr;
    Create createEffect = nullptr;
    Query queryEffect = nullptr;
    Destroy destroyEffect = nullptr;
    IsSupported isUuidSupport = nullptr;
    UpdateType updateSpatializerType = nullptr;
    Persist saveEffectParam = nullptr;
    Persist restoreEffectParam = nullptr;
    std::atomic<int>* dumpSwitch = nullptr;
    std::atomic<void*>* vxlAdapter = nullptr;
    std::atomic<void*>* diVorirAdapter = nullptr;

    static Torvane& get() {
        static Torvane plugin = load();
        return plugin;
    }

  private:
    static Torvane load() {
        Torvane p;
        p.handle = dlopen(TORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        if (p.handle == nullptr) {
            ADD_FAILURE() << dlerror();
            return p;
        }
        auto sym = [&](const char* name) { return dlsym(p.handle, name); };
        p.createEffect = reinterpret_cast<Create>(sym("createEffect"));
        p.queryEffect = reinterpret_cast<Query>(sym("queryEffect"));
        p.destroyEffect = reinterpret_cast<Destroy>(sym("destroyEffect"));
        p.isUuidSupport = reinterpret_cast<IsSupported>(sym("isUuidSupport"));
        p.updateSpatializerType = reinterpret_cast<UpdateType>(sym("updateSpatializerType"));
        p.saveEffectParam = reinterpret_cast<Persist>(sym("saveEffectParam"));
        p.restoreEffectParam = reinterpret_cast<Persist>(sym("restoreEffectParam"));
        p.dumpSwitch = static_cast<std::atomic<int>*>(sym("dump_spatializer_switch"));
        p.vxlAdapter = static_cast<std::atomic<void*>*>(sym("mVxlSpatializerAdapter"));
        p.diVorirAdapter = static_cast<std::atomic<void*>*>(sym("mDiVorirAdapter"));
        return p;
    }
};

// Valid engine data files under the device root.
inline void writeEngineFiles() {
    const std::string model = platform::devicePath("/vendor/etc/hrtf5c.bin");
    const std::string config = platform::devicePath("/odm/etc/audio/kasoundsa_spk_config.bin");
    ASSERT_TRUE(platform::ensureParentDirectory(model));
    ASSERT_TRUE(platform::ensureParentDirectory(config));
    ASSERT_TRUE(kasoundsa_files::writeModelFile(model));
    ASSERT_TRUE(kasoundsa_files::writeConfigFile(config));
}

// Properties, stand-in records and the engine choice as a freshly booted device has them.
inline void resetWorld() {
    Torvane& plugin = Torvane::get();
    ASSERT_NE(plugin.handle, nullptr);
    // A fresh published adapter pair, so none of an earlier test's lingers into the records.
    std::shared_ptr<IEffect> effect;
    plugin.createEffect(&kImplUuid, &effect);
    effect.reset();
    platform::resetPropertiesForTest(false);
    plugin.restoreEffectParam();  // unset: engine 1
    kasoundsa_control::reset();
    divorir_effect_control::reset();
    vexal_spatializer_control::reset();
    writeEngineFiles();
}

// One instance of the effect, opened, with the client attached to its queues.
struct Instance {
    std::shared_ptr<IEffect> effect;
    IEffect::OpenEffectReturn ret;
    std::unique_ptr<TestClient> client;
    size_t inChannels = 0;

    // Writes `frames` frames and announces them; false when the queue refused them.
    bool send(const std::vector<float>& block) {
        return client->send(block.data(), block.size(), kDataBit);
    }
    // The next status record and the output it announced.
    std::optional<IEffect::Status> receive(std::vector<float>* output) {
        auto status = client->receiveStatus();
        if (!status) return status;
        output->assign(status->fmqProduced > 0 ? status->fmqProduced : 0, 0.0f);
        if (!output->empty() && !client->receiveOutput(output->data(), output->size())) {
            return std::nullopt;
        }
        return status;
    }
    // One block through the effect: send, then the status and output.
    std::optional<IEffect::Status> pass(const std::vector<float>& block,
                                        std::vector<float>* output) {
        if (!send(block)) return std::nullopt;
        return receive(output);
    }
};

inline std::shared_ptr<IEffect> createInstance() {
    std::shared_ptr<IEffect> effect;
    EXPECT_EQ(Torvane::get().createEffect(&kImplUuid, &effect), EX_NONE);
    return effect;
}

inline Parameter::Common spatialCommon(int32_t inputMask, int64_t frames,
                                       int64_t outputFrames = 0) {
    return makeCommon(frames, inputMask, outputFrames > 0 ? outputFrames : frames, kStereo);
}

// Created, opened and started.
inline Instance startInstance(int32_t inputMask, int64_t frames, int64_t outputFrames = 0) {
    Instance instance;
    instance.effect = createInstance();
    if (!instance.effect) return instance;
    const auto status = instance.effect->open(spatialCommon(inputMask, frames, outputFrames),
                                              std::nullopt, &instance.ret);
    EXPECT_TRUE(status.isOk()) << status.getDescription();
    instance.client = std::make_unique<TestClient>(instance.ret);
    EXPECT_TRUE(instance.client->valid());
    EXPECT_TRUE(instance.effect->command(CommandId::START).isOk());
    instance.inChannels = static_cast<size_t>(__builtin_popcount(static_cast<uint32_t>(inputMask)));
    return instance;
}

inline void stopInstance(Instance& instance) {
    EXPECT_TRUE(instance.effect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(closeInTime(*instance.effect).isOk());
}

// Every channel of every frame at `value`.
inline std::vector<float> constantBlock(size_t frames, size_t channels, float value) {
    return std::vector<float>(frames * channels, value);
}

// Channel c of frame f at (c + 1) / 16 + f / 4096: distinct per channel, slowly rising.
inline std::vector<float> distinctBlock(size_t frames, size_t channels) {
    std::vector<float> block(frames * channels);
    for (size_t f = 0; f < frames; f++) {
        for (size_t c = 0; c < channels; c++) {
            block[f * channels + c] =
                static_cast<float>(c + 1) / 16.0f + static_cast<float>(f) / 4096.0f;
        }
    }
    return block;
}

}  // namespace torvane_test
