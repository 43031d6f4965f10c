// The chain's context against a recording engine, where the DSP side would hide the engine calls
// (it rebuilds 'dom', and it keeps the parameterized-off set until the chain is switched off by
// parameters): the content-processing and volume gates of a value list and of the stored sets,
// the mono-speaker answer, the off-type request, and the parameterized-off set of the hardware
// context read back from its driver.
#include <gtest/gtest.h>
#include <korparamstorage/KorParamStorageControl.h>
#include <obtgefar/GefChainControl.h>
#include <qvshal/QvsHalControl.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FloatCommon.h"
#include "helmsic/KorHwEffectContext.h"
#include "helmsic/VxlEffectKorHw.h"

namespace aidl::obt::effects {
namespace {

namespace qvs = vexal::qvshal_control;
using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;

// The device key of the global parameter set, used both for entries and as the commit device.
constexpr audio_devices_t kGlobal = vexal::kGlobalParamSet;

int32_t code(const char* text) {
    return vexal::korParamCode(text);
}

// Records what the context asks of its engine.
class RecordingEngine : public vexal::IEffectVxl {
  public:
    // One recorded setParam call. The defaulted == lets whole vectors of calls be compared with
    // EXPECT_EQ.
    struct Set {
        audio_devices_t device;
        int code;
        std::vector<int> values;
        bool operator==(const Set&) const = default;
    };

    // `offload` is only echoed by isOffload; the skip-hard-bypass test switches on it.
    explicit RecordingEngine(bool offload) : mOffload(offload) {}
    int init() override { return 0; }
    bool isOffload() const override { return mOffload; }
    int process(audio_buffer_t*, audio_buffer_t*) override { return 0; }
    int setBypass(bool) override { return 0; }
    int setEnabled(bool) override { return 0; }
    int setAudioMode(audio_mode_t) override { return 0; }
    int setDevice(audio_devices_t) override { return 0; }
    int setConfig(const buffer_config_t&, const buffer_config_t&) override { return 0; }
    // Copies the values, so the record does not depend on the caller's buffer after the call.
    int setParam(audio_devices_t device, int c, const int* values, int count) override {
        sets.push_back({device, c, std::vector<int>(values, values + count)});
        return 0;
    }
    int setHTParam(int, const void*, unsigned long) override { return 0; }
    int getParam(audio_devices_t, int, int*, int*) override { return 0; }
    int commitChangedParams(audio_devices_t device) override {
        commits.push_back(device);
        return 0;
    }
    int commitAllParams(audio_devices_t) override { return 0; }
    int setMonoSpeaker(bool mono) override {
        monoCalls.push_back(mono);
        return 0;
    }
    int setPreferredOffType(vexal::KexOffType type) override {
        offTypes.push_back(type);
        return 0;
    }

    std::vector<Set> sets;
    std::vector<audio_devices_t> commits;
    std::vector<bool> monoCalls;
    std::vector<vexal::KexOffType> offTypes;

  private:
    const bool mOffload;
};

// The chain's context over a recording engine it owns.
class RecordedKorContext : public KorEffectContext {
  public:
    // The engine member replaces the base's engine pointer, so every engine call the base makes
    // lands in this recorder.
    RecordedKorContext(bool offload)
        : KorEffectContext(helmsic_test::floatCommon(), true), engine(offload) {
        mEngine = &engine;
    }
    // mEngine is cleared in the body, before the member engine is destroyed, so the base part
    // never keeps a pointer to a destroyed engine.
    ~RecordedKorContext() override { mEngine = nullptr; }

    // Passes the vector's size and data to setParamImpl, the same path that vendor ids take.
    int set(int32_t id, std::vector<uint8_t> value) {
        return setParamImpl(id, static_cast<uint32_t>(value.size()), value.data());
    }

    RecordingEngine engine;
};

// Copies the int in the host's byte order into 4 bytes, the form that word-sized parameters take.
std::vector<uint8_t> word(int32_t w) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &w, 4);
    return bytes;
}

class KorContextTest : public ::testing::Test {
  protected:
    // Resets the service stub and the gef chain for each test, and declares 'geon', 'dom' and
    // 'xvle' as the content-processing codes. TearDown resets those codes.
    void SetUp() override {
        qvs::reset();
        vexal::korparamstorage_control::setContentProcCodes(
            {code("geon"), code("dom"), code("xvle")});
        gefchain_reset();
    }
    void TearDown() override { vexal::korparamstorage_control::resetContentProcCodes(); }

    // init must succeed. The parameter sets it writes are then cleared, so each test sees only the
    // sets its own steps cause.
    std::shared_ptr<RecordedKorContext> make(bool offload = true) {
        auto context = std::make_shared<RecordedKorContext>(offload);
        EXPECT_EQ(context->init(), RetCode::SUCCESS);
        context->engine.sets.clear();
        return context;
    }

    // Choosing the speaker as output is the step that lets the context use the service's stored
    // params and values. Callers wrap this in ASSERT_NO_FATAL_FAILURE because the ASSERT inside
    // only returns from this helper.
    static void connect(KorEffectContext& context) {
        AudioDeviceDescription speaker;
        speaker.type = AudioDeviceType::OUT_SPEAKER;
        ASSERT_EQ(context.setOutputDevice({speaker}), RetCode::SUCCESS);
    }
};

TEST_F(KorContextTest, ValueListPassesTheGatesOnlyForCodesOutsideTheContentSet) {
    vexal::KorParamCaches store;
    qvs::setStoredParams(store, {});
    qvs::setValue(qvs::valueId("VCCP"), 0);
    qvs::setValue(qvs::valueId("KORO"), 0);
    auto context = make();
    ASSERT_NO_FATAL_FAILURE(connect(*context));
    vexal::KorParamListBuilder list;
    list.commitDevice(kGlobal)
        .add(kGlobal, code("geon"), {1})
        .add(0x2, code("xvle"), {2})
        .add(kGlobal, code("ieon"), {3});
    const std::vector<uint8_t> bytes = list.bytes();

    struct Row {
        const char* name;
        int32_t flags;        // 0x4000: content processing off
        int64_t volumeValue;  // "VCDV": non-zero switches the volume feature off
        std::vector<RecordingEngine::Set> sent;
    };
    // Unlike the stored sets, the value list drops gated entries instead of zeroing them. With
    // volume off 'xvle' disappears, and with content processing off 'geon' disappears too. 'ieon'
    // passes in every row, and the list's commit of the global set is made each time.
    const Row rows[] = {
        {"all allowed",
         0,
         0,
         {{kGlobal, code("geon"), {1}}, {0x2, code("xvle"), {2}}, {kGlobal, code("ieon"), {3}}}},
        {"volume feature off", 0, 1, {{kGlobal, code("geon"), {1}}, {kGlobal, code("ieon"), {3}}}},
        {"content processing off", 0x4000, 0, {{kGlobal, code("ieon"), {3}}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qvs::setValue(qvs::valueId("VCDV"), row.volumeValue);
        // The update pass brings the new "VCDV" value in before the flags and the list are set.
        qvs::announceParamUpdate();
        ASSERT_EQ(context->set(KorEffectContext::EFFECT_PARAM_SET_AUDIO_FLAG, word(row.flags)), 0);
        context->engine.sets.clear();
        context->engine.commits.clear();
        std::vector<uint8_t> value = bytes;
        ASSERT_EQ(context->set(KorEffectContext::EFFECT_PARAM_SET_VALUES, value), 0);
        EXPECT_EQ(context->engine.sets, row.sent);
        EXPECT_EQ(context->engine.commits, std::vector<audio_devices_t>{kGlobal});
    }
    context->release();
}

TEST_F(KorContextTest, ContentProcessingOffSendsZeroesAndTheModeWithItsFirstValueZero) {
    vexal::KorParamCaches store;
    auto global = std::make_shared<vexal::KorParamCache>();
    const int dom[3] = {5, 6, 7}, one = 1, four = 4;
    global->set(code("dom"), dom, 3);
    global->set(code("geon"), &one, 1);
    global->set(code("ieon"), &four, 1);
    store.add(kGlobal, global);
    auto speaker = std::make_shared<vexal::KorParamCache>();
    speaker->set(code("xvle"), &four, 1);
    store.add(0x2, speaker);
    qvs::setStoredParams(store, {});
    auto context = make();
    ASSERT_NO_FATAL_FAILURE(connect(*context));
    context->engine.sets.clear();
    context->engine.commits.clear();

    // The flag 0x8000 switches content processing off here. Only the content-processing codes are
    // sent, as zeroes, and 'dom' is sent with just its first value zeroed: {5, 6, 7} becomes {0,
    // 6, 7}. 'ieon' is not sent.
    ASSERT_EQ(context->set(KorEffectContext::EFFECT_PARAM_SET_AUDIO_FLAG, word(0x8000)), 0);
    // Devices in the store's order (0x2 before the global set), entries in code order.
    const std::vector<RecordingEngine::Set> off = {
        {0x2, code("xvle"), {0}},
        {kGlobal, code("dom"), {0, 6, 7}},
        {kGlobal, code("geon"), {0}},
    };
    EXPECT_EQ(context->engine.sets, off);
    EXPECT_EQ(context->engine.commits, std::vector<audio_devices_t>{kGlobal});

    context->engine.sets.clear();
    ASSERT_EQ(context->set(KorEffectContext::EFFECT_PARAM_SET_AUDIO_FLAG, word(0)), 0);
    // Clearing the flag sends every stored entry back with its stored values, 'ieon' included.
    const std::vector<RecordingEngine::Set> on = {
        {0x2, code("xvle"), {4}},
        {kGlobal, code("dom"), {5, 6, 7}},
        {kGlobal, code("geon"), {1}},
        {kGlobal, code("ieon"), {4}},
    };
    EXPECT_EQ(context->engine.sets, on);
    context->release();
}

TEST_F(KorContextTest, OnlyAnAnsweredMonoValueMakesTheSpeakerMono) {
    struct Row {
        const char* name;
        std::optional<int64_t> answer;
        std::vector<bool> monoCalls;
    };
    const Row rows[] = {
        {"unanswered", std::nullopt, {}},
        {"stereo", 0, {}},
        {"mono", 1, {true}},
    };
    // The service stub is reset inside the loop, so "SPKM" is answered only in the rows that set
    // it. Only the answer 1 leads to a setMonoSpeaker(true) call.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qvs::reset();
        if (row.answer) qvs::setValue(qvs::valueId("SPKM"), *row.answer);
        auto context = make();
        ASSERT_NO_FATAL_FAILURE(connect(*context));
        EXPECT_EQ(context->engine.monoCalls, row.monoCalls);
        context->release();
    }
}

TEST_F(KorContextTest, SkipHardBypassReachesOnlyAnOffloadEngine) {
    // The same set is accepted either way, but a preferred off type reaches the engine only when
    // it reports offload.
    for (bool offload : {true, false}) {
        SCOPED_TRACE(offload);
        auto context = make(offload);
        EXPECT_EQ(context->set(KorEffectContext::EFFECT_PARAM_SKIP_HARD_BYPASS, {}), 0);
        EXPECT_EQ(context->engine.offTypes.size(), offload ? 1u : 0u);
        if (offload) {
            EXPECT_EQ(context->engine.offTypes[0], vexal::KexOffType::SKIP_HARD_BYPASS);
        }
        context->release();
    }
}

// The hardware context over its real engine and driver: the off set sits in the driver's
// device-0 cache after init. The driver keeps 'dom' as the layout it builds from the {0, 0, 1}
// written: mode 1, two speakers, 24 coefficients of which a device set other than the speaker's
// takes the first four of the two-speaker block.
class ExposedHwContext : public KorHwEffectContext {
  public:
    ExposedHwContext() : KorHwEffectContext(helmsic_test::floatCommon(), true) {}
    // Exposes the protected engine pointer so the test can read the driver's cache and see it
    // cleared after release.
    vexal::IEffectVxl* engine() { return mEngine; }
};

TEST_F(KorContextTest, HardwareContextWritesTheParameterizedOffSetAtInit) {
    auto context = std::make_shared<ExposedHwContext>();
    ASSERT_EQ(context->init(), RetCode::SUCCESS);
    const char* const zeroes[] = {"deon", "xvle", "ieon", "xvme", "msce", "miee", "mdle", "mdee",
                                  "mave", "mvbe", "ngon", "rvse", "ceon", "geon", "aoon", "beon",
                                  "vbm",  "bexe", "rsse", "hpon", "bmde", "arde"};
    for (const char* text : zeroes) {
        SCOPED_TRACE(text);
        // The outputs are filled with 9 first, so a read of 0 shows that init wrote the value.
        int values[4] = {9, 9, 9, 9};
        int count = 4;
        ASSERT_EQ(context->engine()->getParam(0, code(text), values, &count), 0);
        EXPECT_EQ(values[0], 0);
    }
    std::vector<int> dom(26, 9);
    int count = static_cast<int>(dom.size());
    ASSERT_EQ(context->engine()->getParam(0, code("dom"), dom.data(), &count), 0);
    // The expected 'dom' is the driver's built layout as the class comment gives it, padded with
    // zeroes to the 26 values read.
    std::vector<int> layout = {1, 2, 0x4000, 0, 0, 0x4000};
    layout.resize(26, 0);
    EXPECT_EQ(dom, layout);
    context->release();
    EXPECT_EQ(context->engine(), nullptr);
}

TEST_F(KorContextTest, EngineRunsOnTheDspAndProcessesNothingHere) {
    vexal::VxlEffectKorHw engine;
    ASSERT_EQ(engine.init(), 0);
    EXPECT_TRUE(engine.isOffload());
    float samples[4] = {};
    audio_buffer_t in{1, {samples}};
    audio_buffer_t out{1, {samples}};
    // process gives -61 for real buffers and for null ones alike, and touches no samples.
    EXPECT_EQ(engine.process(&in, &out), -61);
    EXPECT_EQ(engine.process(nullptr, nullptr), -61);
    EXPECT_EQ(engine.setConfig({}, {}), 0);
    EXPECT_EQ(engine.clear(), 0);
    // Modes other than a call leave the chain alone.
    EXPECT_EQ(engine.setAudioMode(AUDIO_MODE_RINGTONE), 0);
}

}  // namespace
}  // namespace aidl::obt::effects
