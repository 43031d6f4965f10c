#pragma once

// Fixtures of the capture plug-ins' tests: an encoder stand-in cleared around each test, a
// context built on common parameters, and a plug-in loaded by path with one instance created.

#include <capture-common/PreProcessingEffectType.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "CaptureEffectClient.h"

namespace capture_test {

// Clears the encoder stand-in's counters and hooks before and after each test.
template <void (*kResetEncoder)()>
class EncoderResetTest : public ::testing::Test {
  protected:
    void SetUp() override { kResetEncoder(); }
    void TearDown() override { kResetEncoder(); }
};

// A context of `kChannels` input channels, built as the effect builds it.
template <typename Context, int kChannels, void (*kResetEncoder)()>
class ContextTest : public EncoderResetTest<kResetEncoder> {
  protected:
    std::unique_ptr<Context> makeContext(int32_t sampleRate = 48000, int64_t frameCount = 960) {
        return std::make_unique<Context>(
            1, makeCommon(kChannels, sampleRate, frameCount),
            ::aidl::android::hardware::audio::effect::PreProcessingEffectType::kOwnEffect);
    }
};

// The plug-in at `pluginPath`, with an instance created for `implUuid`.
template <void (*kResetEncoder)()>
class PluginEffectTest : public EncoderResetTest<kResetEncoder> {
  protected:
    PluginEffectTest(const char* pluginPath, const AudioUuid& implUuid)
        : mPlugin(pluginPath), mImplUuid(implUuid) {}

    void SetUp() override {
        EncoderResetTest<kResetEncoder>::SetUp();
        ASSERT_TRUE(mPlugin.loaded()) << mPlugin.error();
        ASSERT_EQ(mPlugin.createEffect(&mImplUuid, &mEffect), EX_NONE);
        ASSERT_TRUE(mEffect);
    }
    void TearDown() override {
        mEffect.reset();
        EncoderResetTest<kResetEncoder>::TearDown();
    }

    std::unique_ptr<Client> openEffect(const Parameter::Common& common) {
        IEffect::OpenEffectReturn ret;
        const auto status = mEffect->open(common, std::nullopt, &ret);
        if (!status.isOk()) {
            ADD_FAILURE() << status.getDescription();
            return nullptr;
        }
        auto client = std::make_unique<Client>(ret);
        EXPECT_TRUE(client->valid());
        return client;
    }

    Plugin mPlugin;
    const AudioUuid mImplUuid;
    std::shared_ptr<IEffect> mEffect;
};

// Expects `exported` (mangled names) among the plug-in's dynamic symbols and `hidden` not: the
// plug-in shows its own classes and functions, never the framework or the shared helpers it
// carries.
inline void expectExports(const Plugin& plugin, std::initializer_list<const char*> exported,
                          std::initializer_list<const char*> hidden) {
    for (const char* name : exported) EXPECT_NE(dlsym(plugin.handle(), name), nullptr) << name;
    for (const char* name : hidden) EXPECT_EQ(dlsym(plugin.handle(), name), nullptr) << name;
}

}  // namespace capture_test
