// The context base against a recording engine: device classes, the bypass rule, the engine
// state, configurations and the data path.
#include <gtest/gtest.h>
#include <platform/LogCapture.h>

#include <bit>

#include "TestContext.h"

namespace vxltest {
namespace {

// Every test starts and ends with the service reachable and the synchroniser empty; TearDown
// releases the context first, which deletes its engine before the outside state is reset.
class VxlContextTest : public ::testing::Test {
  protected:
    void SetUp() override { resetOutside(); }
    void TearDown() override {
        if (mContext != nullptr) mContext->release();
        resetOutside();
    }

    // Stores the context in mContext so TearDown releases it, and clears the journal after init so
    // a test sees only the engine calls that its own actions cause.
    std::shared_ptr<TestContext> makeInitialised(const Parameter::Common& common = makeCommon()) {
        mContext = TestContext::make(mJournal, kEffectTypeHw, common);
        EXPECT_EQ(mContext->init(), RetCode::SUCCESS);
        mJournal->clear();
        return mContext;
    }

    // Gives -1 when the op was never recorded, which matches no expected flag, device or frame
    // count, so a missing call fails the comparison.
    int64_t lastArg(Op op) const {
        auto calls = mJournal->callsOf(op);
        return calls.empty() ? -1 : calls.back().arg;
    }

    std::shared_ptr<EngineJournal> mJournal = std::make_shared<EngineJournal>();
    std::shared_ptr<TestContext> mContext;
};

struct ClassRow {
    uint32_t bits;
    int32_t deviceClass;
};
// Row order matters: AnEarlierRowWinsOverEveryLaterOne expects deviceClass to give the class of
// the first row that holds any bit of the mask.
constexpr ClassRow kClassRows[] = {
    {0x01BF0400u, 0x400},  {0x02008000u, 0x8000}, {0x200003F0u, 0x80},
    {0x04006000u, 0x4000}, {0x1800180Cu, 0x8},    {0x00400003u, 0x2},
};

TEST(VxlDeviceClassTest, EveryBitOfEveryRowGivesTheRowsClass) {
    for (const ClassRow& row : kClassRows) {
        // Each round clears the lowest set bit, so the loop visits every bit of the row once.
        for (uint32_t rest = row.bits; rest != 0; rest &= rest - 1) {
            // Two's complement isolates the lowest set bit: for rest 0x0C, ~rest + 1 ends in 0x4,
            // and the AND gives 0x4.
            const uint32_t bit = rest & (~rest + 1);
            EXPECT_EQ(VxlEffectContext::deviceClass(bit), row.deviceClass) << std::hex << bit;
        }
    }
}

TEST(VxlDeviceClassTest, AnEarlierRowWinsOverEveryLaterOne) {
    for (size_t i = 0; i < std::size(kClassRows); ++i) {
        for (size_t j = i + 1; j < std::size(kClassRows); ++j) {
            const uint32_t lowestOfLater = kClassRows[j].bits & (~kClassRows[j].bits + 1);
            // For the first row, 0x01BF0400 has seven leading zeros, so 31 - 7 = 24 and the bit is
            // 0x01000000.
            const uint32_t highestOfEarlier = 1u << (31 - std::countl_zero(kClassRows[i].bits));
            // One bit from each of two rows; for rows 0 and 1 the mask 0x01000000 | 0x8000 must
            // give row 0's class 0x400.
            EXPECT_EQ(VxlEffectContext::deviceClass(lowestOfLater | highestOfEarlier),
                      kClassRows[i].deviceClass)
                << "rows " << i << " and " << j;
        }
    }
    // Speaker and Bluetooth together are Bluetooth.
    EXPECT_EQ(VxlEffectContext::deviceClass(0x2 | 0x80), 0x80);
}

TEST(VxlDeviceClassTest, AMaskWithoutAKnownBitIsHdmi) {
    uint32_t known = 0;
    for (const ClassRow& row : kClassRows) known |= row.bits;
    // A zero mask and every bit outside all rows give the first row's class.
    EXPECT_EQ(VxlEffectContext::deviceClass(0), 0x400);
    for (int shift = 0; shift < 32; ++shift) {
        const uint32_t bit = 1u << shift;
        if ((known & bit) == 0) {
            EXPECT_EQ(VxlEffectContext::deviceClass(bit), 0x400) << bit;
        }
    }
}

// engineDevice is what the engine's setDevice received and deviceClass what the service and
// currentDevice got; in these rows they differ only when an earpiece plays on an engine that is
// not offloaded.
struct DeviceRow {
    const char* name;
    AudioDeviceDescription description;
    bool offloadEngine;
    int64_t engineDevice;
    bool bypassed;
    int32_t deviceClass;
};

class VxlOutputDeviceTest : public VxlContextTest,
                            public ::testing::WithParamInterface<DeviceRow> {};

TEST_P(VxlOutputDeviceTest, EngineAndServiceGetTheClass) {
    const DeviceRow& row = GetParam();
    // isOffload reads this flag on every call, so setting it before init decides what
    // setOutputDevice sees.
    mJournal->offload = row.offloadEngine;
    auto context = makeInitialised();
    ASSERT_EQ(context->setOutputDevice({row.description}), RetCode::SUCCESS);

    EXPECT_EQ(lastArg(Op::SET_DEVICE), row.engineDevice);
    EXPECT_EQ(lastArg(Op::SET_BYPASS), row.bypassed ? 1 : 0);
    // SetUp cleared the service's record and init adds no setDevice to it, so exactly one call
    // with one integer must come from setOutputDevice.
    auto told = vexal::qvshal_control::callsNamed("setDevice");
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(told[0].ints.size(), 1u);
    EXPECT_EQ(told[0].ints[0], row.deviceClass);
    EXPECT_EQ(context->currentDevice(), row.deviceClass);
    EXPECT_EQ(context->getOutputDevice(), std::vector<AudioDeviceDescription>{row.description});
}

INSTANTIATE_TEST_SUITE_P(
    Devices, VxlOutputDeviceTest,
    ::testing::Values(
        DeviceRow{"Speaker", device(AudioDeviceType::OUT_SPEAKER), true, 0x2, false, 0x2},
        DeviceRow{"Hdmi", hdmi()[0], true, 0x400, true, 0x400},
        DeviceRow{"RemoteSubmix",
                  device(AudioDeviceType::OUT_SUBMIX, AudioDeviceDescription::CONNECTION_VIRTUAL),
                  true, 0x8000, true, 0x8000},
        DeviceRow{"A2dp",
                  device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_BT_A2DP),
                  true, 0x80, false, 0x80},
        DeviceRow{"Usb",
                  device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_USB), true,
                  0x4000, false, 0x4000},
        DeviceRow{"WiredHeadphone",
                  device(AudioDeviceType::OUT_HEADPHONE, AudioDeviceDescription::CONNECTION_ANALOG),
                  true, 0x8, false, 0x8},
        DeviceRow{"EarpieceOffloaded", earpiece()[0], true, 0x2, false, 0x2},
        DeviceRow{"EarpieceOnTheCpu", earpiece()[0], false, 0x1, false, 0x2}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither the empty list nor a list holding only an input device reaches the engine or creates a
// service connection; both are still stored and returned as given.
TEST_F(VxlContextTest, AnEmptyOrUnknownDeviceListIsOnlyStored) {
    auto context = makeInitialised();
    const std::vector<std::vector<AudioDeviceDescription>> lists = {
        {}, {device(AudioDeviceType::IN_MICROPHONE, AudioDeviceDescription::CONNECTION_IP_V4)}};
    for (const auto& list : lists) {
        EXPECT_EQ(context->setOutputDevice(list), RetCode::SUCCESS);
        EXPECT_EQ(context->getOutputDevice(), list);
    }
    EXPECT_TRUE(mJournal->calls().empty());
    EXPECT_TRUE(vexal::qvshal_control::callsNamed("create").empty());
    // The class left by init is unchanged by either list.
    EXPECT_EQ(context->currentDevice(), 0x2);
}

// Each reason alone bypasses the engine; the engine is given the combination each time one of
// them changes, and lifting the pregain bypass keeps the other two.
TEST_F(VxlContextTest, BypassIsTheUnionOfRequestDeviceAndPregain) {
    // The three low bits of reasons pick which bypass causes are active, covering all eight
    // combinations.
    for (int reasons = 0; reasons < 8; ++reasons) {
        const bool requested = reasons & 1, byDevice = reasons & 2, byPregain = reasons & 4;
        SCOPED_TRACE(::testing::Message() << "requested " << requested << " device " << byDevice
                                          << " pregain " << byPregain);
        // A fresh journal and context each round keep recorded calls and bypass state from
        // carrying over; the previous context is released first.
        mJournal = std::make_shared<EngineJournal>();
        if (mContext != nullptr) mContext->release();
        auto context = makeInitialised();
        const auto devices = byDevice ? hdmi() : speaker();

        auto record =
            paramRecord(aidl::obt::effects::EFFECT_PARAM_SET_BYPASS, int32Bytes(requested));
        ASSERT_EQ(context->setParams(record), RetCode::SUCCESS);
        EXPECT_EQ(lastArg(Op::SET_BYPASS), requested);
        ASSERT_EQ(context->setOutputDevice(devices), RetCode::SUCCESS);
        EXPECT_EQ(lastArg(Op::SET_BYPASS), requested || byDevice);
        if (byPregain) {
            // In this test a pregain of -900 turns the pregain bypass on and -500 turns it off
            // again.
            ASSERT_EQ(context->setPregainValue(-900), 0);
            EXPECT_EQ(lastArg(Op::SET_BYPASS), 1);
        }
        const bool all = requested || byDevice || byPregain;
        // Sending the same device list again still pushes the full combination to the engine.
        ASSERT_EQ(context->setOutputDevice(devices), RetCode::SUCCESS);
        EXPECT_EQ(lastArg(Op::SET_BYPASS), all);
        // Resending the request record pushes the same combination, not the request alone.
        ASSERT_EQ(context->setParams(record), RetCode::SUCCESS);
        EXPECT_EQ(lastArg(Op::SET_BYPASS), all);
        if (byPregain) {
            ASSERT_EQ(context->setPregainValue(-500), 0);
            EXPECT_EQ(lastArg(Op::SET_BYPASS), requested || byDevice);
        }
    }
}

TEST_F(VxlContextTest, ADeviceChangeBackToTheSpeakerLiftsTheDeviceBypass) {
    auto context = makeInitialised();
    ASSERT_EQ(context->setOutputDevice(hdmi()), RetCode::SUCCESS);
    EXPECT_EQ(lastArg(Op::SET_BYPASS), 1);
    ASSERT_EQ(context->setOutputDevice(speaker()), RetCode::SUCCESS);
    EXPECT_EQ(lastArg(Op::SET_BYPASS), 0);
}

enum class Action { INIT, ENABLE, DISABLE, RESET };

// States count 0 before init, 1 after init and 2 after enable; engineOps lists the engine calls of
// the action alone, in order.
struct StateRow {
    const char* name;
    int startState;
    Action action;
    bool engineRefuses;
    RetCode expected;
    int endState;
    std::vector<Op> engineOps;
};

class VxlStateTest : public VxlContextTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(VxlStateTest, ActionInState) {
    const StateRow& row = GetParam();
    auto context = TestContext::make(mJournal);
    mContext = context;
    // The start state is reached through the real calls, so the engine must accept them before any
    // refusal is set.
    if (row.startState >= 1) {
        ASSERT_EQ(context->init(), RetCode::SUCCESS);
    }
    if (row.startState >= 2) {
        ASSERT_EQ(context->enable(), RetCode::SUCCESS);
    }
    // Clearing here leaves only the action's calls for the comparison below.
    mJournal->clear();
    if (row.engineRefuses) {
        mJournal->initStatus = -5;
        mJournal->setEnabledStatus = -5;
    }

    RetCode result = RetCode::SUCCESS;
    switch (row.action) {
        case Action::INIT:
            result = context->init();
            break;
        case Action::ENABLE:
            result = context->enable();
            break;
        case Action::DISABLE:
            result = context->disable();
            break;
        case Action::RESET:
            result = context->reset();
            break;
    }
    EXPECT_EQ(result, row.expected);
    EXPECT_EQ(context->state(), row.endState);
    std::vector<Op> ops;
    // Compared as an ordered list, so both the order and the number of engine calls matter.
    for (const EngineCall& call : mJournal->calls()) ops.push_back(call.op);
    EXPECT_EQ(ops, row.engineOps);
}

// Enabling or disabling in the wrong state fails without any engine call; a refused init stops
// after INIT and leaves state 0; reset keeps the state and sends SET_CONFIG only once initialised.
INSTANTIATE_TEST_SUITE_P(
    States, VxlStateTest,
    ::testing::Values(
        StateRow{
            "InitFresh", 0, Action::INIT, false, RetCode::SUCCESS, 1, {Op::INIT, Op::SET_CONFIG}},
        StateRow{
            "InitRefusedByEngine", 0, Action::INIT, true, RetCode::ENGINE_FAILURE, 0, {Op::INIT}},
        StateRow{"EnableBeforeInit", 0, Action::ENABLE, false, RetCode::ENGINE_FAILURE, 0, {}},
        StateRow{"Enable", 1, Action::ENABLE, false, RetCode::SUCCESS, 2, {Op::SET_ENABLED}},
        StateRow{"EnableRefused",
                 1,
                 Action::ENABLE,
                 true,
                 RetCode::ENGINE_FAILURE,
                 1,
                 {Op::SET_ENABLED}},
        StateRow{"EnableTwice", 2, Action::ENABLE, false, RetCode::ENGINE_FAILURE, 2, {}},
        StateRow{"DisableBeforeInit", 0, Action::DISABLE, false, RetCode::ENGINE_FAILURE, 0, {}},
        StateRow{"DisableBeforeEnable", 1, Action::DISABLE, false, RetCode::ENGINE_FAILURE, 1, {}},
        StateRow{"Disable", 2, Action::DISABLE, false, RetCode::SUCCESS, 1, {Op::SET_ENABLED}},
        StateRow{"DisableRefused",
                 2,
                 Action::DISABLE,
                 true,
                 RetCode::ENGINE_FAILURE,
                 2,
                 {Op::SET_ENABLED}},
        StateRow{"ResetBeforeInit", 0, Action::RESET, false, RetCode::SUCCESS, 0, {}},
        StateRow{
            "ResetInitialised", 1, Action::RESET, false, RetCode::SUCCESS, 1, {Op::SET_CONFIG}},
        StateRow{"ResetActive", 2, Action::RESET, false, RetCode::SUCCESS, 2, {Op::SET_CONFIG}}),
    [](const auto& info) { return std::string(info.param.name); });

// A refused configuration fails init after the engine's own init, leaves state 0 and registers no
// pregain observer; the status appears in the error log.
TEST_F(VxlContextTest, InitFailsWhenTheEngineRefusesTheConfiguration) {
    mJournal->setConfigStatus = -22;
    auto context = TestContext::make(mJournal);
    mContext = context;
    platform::ScopedLogCapture logs;
    EXPECT_EQ(context->init(), RetCode::ENGINE_FAILURE);
    EXPECT_EQ(context->state(), 0);
    EXPECT_TRUE(android::pregain_control::observers().empty());
    EXPECT_TRUE(logs.contains("AHAL_VxlEffectContext", ANDROID_LOG_ERROR,
                              "init(): Fail to init and config the effect, status = -22"));
}

// The rows run in order on one context, each compared with the configuration stored by the row
// before, so "same again" repeats the channels row and sends nothing.
TEST_F(VxlContextTest, OnlyAChangedConfigurationReachesTheEngine) {
    struct Row {
        const char* name;
        Parameter::Common common;
        bool reachesEngine;
    };
    const Row rows[] = {
        {"unchanged", makeCommon(), false},
        {"frame count", makeCommon(960), true},
        {"sample rate", makeCommon(960, 44100), true},
        {"channels", makeCommon(960, 44100, AudioChannelLayout::CHANNEL_FRONT_LEFT), true},
        {"same again", makeCommon(960, 44100, AudioChannelLayout::CHANNEL_FRONT_LEFT), false},
    };
    auto context = makeInitialised();
    for (const Row& row : rows) {
        mJournal->clear();
        EXPECT_EQ(context->setCommon(row.common), RetCode::SUCCESS) << row.name;
        EXPECT_EQ(mJournal->count(Op::SET_CONFIG), row.reachesEngine ? 1u : 0u) << row.name;
        // The stored input frame count follows every row, including rows that never reach the
        // engine.
        EXPECT_EQ(context->inputConfig().buffer.frameCount,
                  static_cast<size_t>(row.common.input.frameCount))
            << row.name;
    }
}

// The conversion marks every field, so only a direct check shows that the new record's mask
// decides which fields count, and that the frame count always does.
TEST(VxlConfigChangeTest, TheNewMaskChoosesTheFieldsTheFrameCountAlwaysCounts) {
    constexpr uint16_t kAll =
        EFFECT_CONFIG_SMP_RATE | EFFECT_CONFIG_CHANNELS | EFFECT_CONFIG_FORMAT;
    struct Row {
        const char* name;
        uint16_t mask;
        void (*change)(buffer_config_t&);
        bool changed;
    };
    const Row rows[] = {
        {"nothing", kAll, [](buffer_config_t&) {}, false},
        {"rate", EFFECT_CONFIG_SMP_RATE, [](buffer_config_t& c) { c.samplingRate = 44100; }, true},
        {"rate unmarked", kAll & ~EFFECT_CONFIG_SMP_RATE,
         [](buffer_config_t& c) { c.samplingRate = 44100; }, false},
        {"channels", EFFECT_CONFIG_CHANNELS, [](buffer_config_t& c) { c.channels = 1; }, true},
        {"channels unmarked", kAll & ~EFFECT_CONFIG_CHANNELS,
         [](buffer_config_t& c) { c.channels = 1; }, false},
        {"format", EFFECT_CONFIG_FORMAT, [](buffer_config_t& c) { c.format = 1; }, true},
        {"format unmarked", kAll & ~EFFECT_CONFIG_FORMAT, [](buffer_config_t& c) { c.format = 1; },
         false},
        {"frame count, nothing marked", 0, [](buffer_config_t& c) { c.buffer.frameCount = 960; },
         true},
    };
    // Every field starts with a value, so each row changes exactly one of them.
    buffer_config_t stored = {};
    stored.samplingRate = 48000;
    stored.channels = 3;
    stored.format = 5;
    stored.buffer.frameCount = 480;
    for (const Row& row : rows) {
        // The mask of next, not of stored, decides which fields are compared.
        buffer_config_t next = stored;
        next.mask = row.mask;
        row.change(next);
        EXPECT_EQ(VxlEffectContext::hasProcessConfigChanged(stored, next), row.changed) << row.name;
    }
}

TEST_F(VxlContextTest, ARefusedOrUnconvertibleConfigurationIsNotStored) {
    auto context = makeInitialised();
    mJournal->setConfigStatus = -22;
    // The engine's refusal is returned as it stands and the stored frame count stays at 480.
    EXPECT_EQ(context->setConfig(makeCommon(960)), -22);
    EXPECT_EQ(context->inputConfig().buffer.frameCount, 480u);
    mJournal->setConfigStatus = 0;
    EXPECT_EQ(context->setConfig(makeCommon(960)), 0);  // not stored, so offered again
    // The journal was not cleared, so both offers of the 960-frame configuration are counted.
    EXPECT_EQ(mJournal->count(Op::SET_CONFIG), 2u);

    mJournal->clear();
    Parameter::Common nonPcm = makeCommon(240);
    // A non-PCM input fails before the engine is called, and the configuration accepted just
    // before, with 960 frames, stays stored.
    nonPcm.input.base.format.type = AudioFormatType::NON_PCM;
    nonPcm.input.base.format.encoding = "audio/mpeg";
    platform::ScopedLogCapture logs;
    EXPECT_NE(context->setConfig(nonPcm), 0);
    EXPECT_EQ(mJournal->count(Op::SET_CONFIG), 0u);
    EXPECT_EQ(context->inputConfig().buffer.frameCount, 960u);
    EXPECT_TRUE(
        logs.contains("AHAL_VxlEffectContext", ANDROID_LOG_ERROR, "Function: setConfig Line: "));
}

TEST_F(VxlContextTest, AudioModeReachesTheEngineAndIsStored) {
    auto context = makeInitialised();
    EXPECT_EQ(context->setAudioMode(AudioMode::IN_CALL), RetCode::SUCCESS);
    EXPECT_EQ(lastArg(Op::SET_AUDIO_MODE), AUDIO_MODE_IN_CALL);
    EXPECT_EQ(context->getAudioMode(), AudioMode::IN_CALL);
}

TEST_F(VxlContextTest, ProcessChecksBuffersConfigurationAndState) {
    std::vector<float> in(960, 0.5f), out(960, 0.0f);
    {
        // Output frames 240 against input frames 480 give -3 before any state check, even on a
        // context that was never initialised.
        auto mismatched =
            TestContext::make(mJournal, kEffectTypeHw, makeCommon(480, 48000, kStereo, 240));
        EXPECT_EQ(mismatched->process(in.data(), out.data(), 960).status, -3);
    }
    auto context = TestContext::make(mJournal);
    mContext = context;
    EXPECT_EQ(context->process(nullptr, out.data(), 960).status, -3);
    EXPECT_EQ(context->process(in.data(), nullptr, 960).status, -3);
    // A negative sample count is refused like a null buffer.
    EXPECT_EQ(context->process(in.data(), out.data(), -4).status, -3);
    EXPECT_EQ(context->process(in.data(), out.data(), 960).status, -5);  // not initialised
    ASSERT_EQ(context->init(), RetCode::SUCCESS);
    EXPECT_EQ(context->process(in.data(), out.data(), 960).status, -5);  // not enabled
    EXPECT_EQ(mJournal->count(Op::PROCESS), 0u);

    ASSERT_EQ(context->enable(), RetCode::SUCCESS);
    IEffect::Status status = context->process(in.data(), out.data(), 960);
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.fmqConsumed, 960);
    EXPECT_EQ(status.fmqProduced, 960);
    // The fmq counts are in floats, and the engine gets frames: 960 floats of stereo are 480
    // frames.
    EXPECT_EQ(lastArg(Op::PROCESS), 480);  // stereo float: 8 bytes a frame

    mJournal->processStatus = -1;
    // An engine error during a pass is reported as -5, the same status as a pass in the wrong
    // state.
    EXPECT_EQ(context->process(in.data(), out.data(), 960).status, -5);
}

// A pass takes every float it was given and makes the same frames in the output's layout: a
// downmix makes fewer floats than it takes, an upmix more.
TEST_F(VxlContextTest, APassProducesItsFramesInTheOutputLayout) {
    struct Row {
        const char* name;
        int32_t inputMask;
        int32_t outputMask;
        int64_t engineFrames;  // of a 960-float pass
        int32_t produced;
    };
    // 5.1 has six channels: 960 floats are 160 frames, which make 320 stereo floats; stereo in
    // gives 480 frames, which make 2880 floats of 5.1.
    const Row rows[] = {
        {"5.1 in, stereo out", AudioChannelLayout::LAYOUT_5POINT1, kStereo, 160, 320},
        {"stereo in, 5.1 out", kStereo, AudioChannelLayout::LAYOUT_5POINT1, 480, 2880},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Parameter::Common common = makeCommon(480, 48000, row.inputMask);
        common.output.base.channelMask =
            AudioChannelLayout::make<AudioChannelLayout::layoutMask>(row.outputMask);
        auto context = makeInitialised(common);
        ASSERT_EQ(context->enable(), RetCode::SUCCESS);
        std::vector<float> in(960, 0.5f), out(static_cast<size_t>(row.produced), 0.0f);
        const IEffect::Status status = context->process(in.data(), out.data(), 960);
        EXPECT_EQ(status.status, 0);
        EXPECT_EQ(status.fmqConsumed, 960);
        EXPECT_EQ(status.fmqProduced, row.produced);
        EXPECT_EQ(lastArg(Op::PROCESS), row.engineFrames);
        // Each row builds its own context, so the last one is released and dropped before
        // makeInitialised replaces it.
        context->release();
        mContext.reset();
    }
}

TEST_F(VxlContextTest, TheVersionComesFromTheGlobalSet) {
    auto context = makeInitialised();
    // Four words give 16 bytes of room, enough for the version with its terminator, so
    // EXPECT_STREQ can read it.
    int words[4] = {};
    int count = 4;
    EXPECT_EQ(context->getVersion(words, &count), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(words), kEngineVersion);
    auto calls = mJournal->callsOf(Op::GET_PARAM);
    ASSERT_EQ(calls.size(), 1u);
    // The set key and code the engine received are checked against fixed values; the zero status
    // above already shows that the code was the one for "ver".
    EXPECT_EQ(calls[0].arg, 0x40000000);
    EXPECT_EQ(calls[0].code, 0x00726576);
    // A null buffer gives -EINVAL.
    EXPECT_EQ(context->getVersion(nullptr, &count), -EINVAL);
}

// After init the context's offload flag is false while the engine reports offload, so the effect
// is inactive; it is active only while both are true.
TEST_F(VxlContextTest, ActiveWhenTheOffloadFlagMatchesTheEngine) {
    auto context = makeInitialised();
    EXPECT_FALSE(context->isEffectActive());
    context->setOffloadFlag(true);
    EXPECT_TRUE(context->isEffectActive());
    mJournal->offload = false;
    EXPECT_FALSE(context->isEffectActive());
}

}  // namespace
}  // namespace vxltest
