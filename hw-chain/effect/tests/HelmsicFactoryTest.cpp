// libhelmsic.so as the factory sees it: its exports, the entry points' refusals, the descriptor,
// an open without queues or worker, the commands reaching the context, the offload flag, device
// and mode changes reaching the DSP.
#include <aidl/android/hardware/audio/effect/Flags.h>
#include <cutils/properties.h>
#include <dirent.h>
#include <platform/LogCapture.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "HelmsicClient.h"

namespace helmsic_test {
namespace {

using ::aidl::android::hardware::audio::effect::Flags;
using ::aidl::android::hardware::audio::effect::State;
using ::aidl::android::media::audio::common::AudioMode;

// The dynamic symbols the plug-in defines, demangled.
std::set<std::string> exportedSymbols() {
    // A set, so a name that nm prints more than once is counted once; the count checks below
    // therefore see only 0 or 1.
    std::set<std::string> symbols;
    // -D reads the dynamic symbol table, --defined-only drops the imports, and -C demangles so the
    // C++ signatures below can be compared as written.
    const std::string command =
        std::string("nm -D --defined-only -C --format=posix ") + HELMSIC_PLUGIN_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    // If popen fails, the set stays empty, and the test's first assertion reports that instead of
    // letting every absence check pass.
    if (pipe == nullptr) return symbols;
    char line[4096];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::string text(line);
        // posix format: "<name> <type> <value> [<size>]"; a demangled name holds blanks, so cut
        // at the last type letter field by taking everything up to " T ", " W ", ...
        for (const char* type : {" T ", " W ", " V ", " B ", " D ", " R ", " u ", " i "}) {
            // rfind takes the last match of the type field, so blanks inside a demangled name do
            // not cut it short. For example, "vexal::DspDriver::DspDriverFactory() T 00001234 40"
            // keeps "vexal::DspDriver::DspDriverFactory()".
            const size_t at = text.rfind(type);
            if (at != std::string::npos) {
                // The first type in the list that occurs wins; a line with none of them adds
                // nothing.
                symbols.insert(text.substr(0, at));
                break;
            }
        }
    }
    // pclose waits for nm to exit before the set is returned.
    pclose(pipe);
    return symbols;
}

// Passes only if every required entry point and class member is exported exactly once, and no
// exported name starts with any of the listed foreign prefixes.
TEST(HelmsicExportsTest, EntryPointsFilterAndOwnClassesOnly) {
    const std::set<std::string> symbols = exportedSymbols();
    // An empty set means nm failed or printed nothing; without this check the absence checks would
    // pass trivially.
    ASSERT_FALSE(symbols.empty()) << "nm gave nothing for " << HELMSIC_PLUGIN_PATH;
    const char* required[] = {
        "createEffect",
        "queryEffect",
        "destroyEffect",
        "iht_get_version",
        "iht_query_memory",
        "iht_init",
        "iht_reset",
        "iht_time_constant_param_set",
        "iht_stability_time_constant_param_set",
        "iht_stability_detection_threshold_degree_param_set",
        "iht_time_constant_smoothing_enable_set",
        "iht_process",
        "iht_ypr_get",
        "iht_ref_axis_state_get",
        "iht_ref_axis_set",
        "iht_manual_recentering_trigger",
        "iht_close",
        "aidl::obt::effects::KorHwEffectImpl::KorHwEffectImpl()",
        "aidl::obt::effects::KorHwEffectContext::offload(bool)",
        "aidl::obt::effects::KorEffectContext::updateEffectParams()",
        "aidl::obt::effects::VxlEffectContext::setParams(std::vector<unsigned char, "
        "std::allocator<unsigned char> >&)",
        "aidl::obt::effects::EffectImpl::open(aidl::android::hardware::audio::effect::Parameter::"
        "Common const&, std::optional<aidl::android::hardware::audio::effect::Parameter::"
        "Specific> const&, aidl::android::hardware::audio::effect::IEffect::OpenEffectReturn*)",
        "vexal::VxlEffectKorHw::updateEnabled()",
        "vexal::DspDriver::DspDriverFactory()",
    };
    // An exact count of 1 fails both when the symbol is missing and when it is mangled differently
    // from the string given.
    for (const char* name : required) EXPECT_EQ(symbols.count(name), 1u) << name;

    int ihtCount = 0;
    for (const std::string& symbol : symbols) {
        // rfind(prefix, 0) == 0 is a starts-with test; it counts every exported iht_ name, not
        // only the required ones.
        if (symbol.rfind("iht_", 0) == 0) ++ihtCount;
        // Nothing of the platform layer or of the outside stand-ins.
        for (const char* foreign :
             {"android::", "ndk::", "vexal::QvsHal", "vexal::IQvsHal", "vexal::KorParam",
              "vexal::ParserBuffer", "vexal::EffectParamParser", "property_", "__android_log",
              "gef_", "typeinfo for android::", "vtable for android::", "vtable for vexal::Kor",
              "typeinfo for vexal::Kor"}) {
            // Not equal to 0 means the symbol does not begin with the foreign prefix. Names that
            // merely contain it further in are allowed.
            EXPECT_NE(symbol.rfind(foreign, 0), 0u) << symbol;
        }
    }
    // The required list holds 14 iht_ names, so this equality also forbids any iht_ export beyond
    // them.
    EXPECT_EQ(ihtCount, 14);
}

class HelmsicFactoryTest : public HelmsicTest {};

TEST_F(HelmsicFactoryTest, CreateAndQueryRefuseEverythingButTheImplementationUuid) {
    const Plugin& plugin = Plugin::get();
    // Flipping one bit of node byte 5 gives a UUID that differs from the implementation's in a
    // single field. A match on only some fields would then wrongly accept it.
    AudioUuid otherNode = implementationUuid();
    otherNode.node[5] ^= 1;
    AudioUuid otherClockSeq = implementationUuid();
    // This case does the same for clockSeq alone.
    otherClockSeq.clockSeq ^= 1;
    const AudioUuid type = typeUuid();
    // The four refusals are: a null id, the type UUID, and the two near misses.
    for (const AudioUuid* refused :
         std::initializer_list<const AudioUuid*>{nullptr, &type, &otherNode, &otherClockSeq}) {
        // The output is seeded with mEffect so that any write by a refusing call would show as a
        // changed pointer.
        std::shared_ptr<IEffect> untouched = mEffect;
        EXPECT_EQ(plugin.createEffect(refused, &untouched), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(untouched, mEffect);
        Descriptor descriptor;
        // A sentinel name proves the refused query left the descriptor unwritten.
        descriptor.common.name = "untouched";
        EXPECT_EQ(plugin.queryEffect(refused, &descriptor), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(descriptor.common.name, "untouched");
    }
    const AudioUuid impl = implementationUuid();
    // A valid id with a null output is refused as well.
    EXPECT_EQ(plugin.createEffect(&impl, nullptr), EX_ILLEGAL_ARGUMENT);
    // A null output is refused, not written through.
    EXPECT_EQ(plugin.queryEffect(&impl, nullptr), EX_ILLEGAL_ARGUMENT);

    std::shared_ptr<IEffect> second;
    ASSERT_EQ(plugin.createEffect(&impl, &second), EX_NONE);
    // Two creates with the same id yield distinct objects.
    EXPECT_NE(second, mEffect);  // every call makes a new instance
    // destroyEffect succeeds on an instance that was never opened. Compare the refusal for a
    // started instance further down.
    EXPECT_EQ(plugin.destroyEffect(second), EX_NONE);
}

TEST_F(HelmsicFactoryTest, DescriptorDeclaresATunnelInsertEffect) {
    Descriptor queried;
    const AudioUuid impl = implementationUuid();
    ASSERT_EQ(Plugin::get().queryEffect(&impl, &queried), EX_NONE);
    EXPECT_EQ(queried.common.id.type, typeUuid());
    EXPECT_EQ(queried.common.id.uuid, implementationUuid());
    // The descriptor names no proxy id.
    EXPECT_FALSE(queried.common.id.proxy.has_value());
    Flags flags;
    flags.type = Flags::Type::INSERT;
    flags.insert = Flags::Insert::FIRST;
    flags.volume = Flags::Volume::IND;
    flags.hwAcceleratorMode = Flags::HardwareAccelerator::TUNNEL;
    flags.offloadIndication = true;
    flags.deviceIndication = true;
    flags.audioModeIndication = true;
    // Comparing the whole Flags value fails on any field left at a default that differs from
    // these.
    EXPECT_EQ(queried.common.flags, flags);
    EXPECT_EQ(queried.common.cpuLoad, 0);
    EXPECT_EQ(queried.common.memoryUsage, 0);
    EXPECT_EQ(queried.common.name, "KOR_offload");
    EXPECT_EQ(queried.common.implementor, "Vexal Laboratories");
    // The extension carries no parcelable, yet it must still report VINTF stability.
    EXPECT_TRUE(queried.capability.vendorExtension.extension.isEmpty());
    EXPECT_EQ(queried.capability.vendorExtension.extension.getStability(), ndk::STABILITY_VINTF);

    Descriptor fromInstance;
    ASSERT_TRUE(mEffect->getDescriptor(&fromInstance).isOk());
    // The instance's descriptor must equal the factory's field for field.
    EXPECT_EQ(fromInstance, queried);
    const auto refused = mEffect->getDescriptor(nullptr);
    EXPECT_EQ(refused.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
    // The null-output refusal carries this exact message text.
    EXPECT_STREQ(refused.getMessage(), "Parameter:nullptr");
}

// Names of this process's threads.
std::multiset<std::string> threadNames() {
    // A multiset, because several threads may share a name and count() must see all of them.
    std::multiset<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return names;
    while (dirent* entry = readdir(dir)) {
        // Skips the "." and ".." entries of the task directory.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // getline drops the trailing newline of comm. The kernel truncates comm to 15 characters,
        // and "KOR_offload" has 11, so a thread of that name would match whole.
        std::getline(comm, name);
        names.insert(name);
    }
    closedir(dir);
    return names;
}

TEST_F(HelmsicFactoryTest, OpenMakesNoQueuesNoWorkerAndRegistersTheDspSession) {
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(mEffect->open(common(), std::nullopt, &ret).isOk());
    // Zero descriptors in all three queues means open created no message queues.
    EXPECT_EQ(ret.statusMQ.handle.fds.size(), 0u);
    EXPECT_EQ(ret.inputDataMQ.handle.fds.size(), 0u);
    EXPECT_EQ(ret.outputDataMQ.handle.fds.size(), 0u);
    // No thread named after the effect exists after open.
    EXPECT_EQ(threadNames().count("KOR_offload"), 0u);
    State state;
    ASSERT_TRUE(mEffect->getState(&state).isOk());
    // A successful open leaves the instance IDLE, not PROCESSING.
    EXPECT_EQ(state, State::IDLE);

    const auto calls = gefCalls();
    // Exactly one session is registered, and below it must carry the implementation UUID.
    ASSERT_EQ(countCalls(calls, "gef_register_session"), 1u);
    for (const auto& call : calls) {
        if (call.function == "gef_register_session") {
            EXPECT_EQ(call.uuid, implementationUuid());
        }
    }
    EXPECT_EQ(gefchain_session_count(), 1);
    // The service is connected lazily, not at open.
    EXPECT_TRUE(vexal::qvshal_control::callsNamed("registerClient").empty());

    ASSERT_TRUE(mEffect->close().isOk());
    // Closing drops the session count back to 0.
    EXPECT_EQ(gefchain_session_count(), 0);  // the engine and its driver went with the context
}

TEST_F(HelmsicFactoryTest, AFailedSessionLeavesTheInstanceClosedAndAnOpenCanBeRetried) {
    gefchain_script_result("gef_register_session", 1);
    IEffect::OpenEffectReturn ret;
    const auto failed = mEffect->open(common(), std::nullopt, &ret);
    // A failed registration surfaces as EX_NULL_POINTER "nullContext", the same error as a call
    // made with no context.
    EXPECT_EQ(failed.getExceptionCode(), EX_NULL_POINTER);
    EXPECT_STREQ(failed.getMessage(), "nullContext");
    State state;
    ASSERT_TRUE(mEffect->getState(&state).isOk());
    // The instance stays in INIT with no session left behind, so a second open is allowed.
    EXPECT_EQ(state, State::INIT);
    EXPECT_EQ(gefchain_session_count(), 0);

    gefchain_script_result("gef_register_session", 0);
    // The retry on the same instance succeeds once registration does.
    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_EQ(gefchain_session_count(), 1);
}

TEST_F(HelmsicFactoryTest, CommandsReachTheContextInEveryState) {
    // Closed: the framework refuses before the effect sees the command.
    EXPECT_EQ(mEffect->command(CommandId::START).getExceptionCode(), EX_ILLEGAL_STATE);
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());

    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    // The DSP call is waited for rather than checked at once, as everywhere in these tests.
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 1));
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_disable_effect", 1));

    // RESET while processing leaves the context active; the START after it is refused by the
    // context, yet the instance starts: the context's verdict is not the instance's.
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 2));
    ASSERT_TRUE(mEffect->command(CommandId::RESET).isOk());
    // After RESET, a second START is accepted by the instance even though no third enable is
    // expected.
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    State state;
    ASSERT_TRUE(mEffect->getState(&state).isOk());
    EXPECT_EQ(state, State::PROCESSING);
    // close is refused while the instance is PROCESSING.
    EXPECT_EQ(mEffect->close().getExceptionCode(), EX_ILLEGAL_STATE);
    ASSERT_TRUE(mEffect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_disable_effect", 2));
    // The pause gives any late DSP call time to appear. The exact counts of 2 then show that the
    // START after RESET caused no enable.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto calls = gefCalls();
    EXPECT_EQ(countCalls(calls, "gef_enable_effect"), 2u);
    EXPECT_EQ(countCalls(calls, "gef_disable_effect"), 2u);

    const auto vendorCommand = mEffect->command(CommandId::VENDOR_COMMAND_3);
    // VENDOR_COMMAND_3 is refused as an illegal argument even on an open, started instance.
    EXPECT_EQ(vendorCommand.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
}

TEST_F(HelmsicFactoryTest, OffloadFlagNeedsAContextAndGatesHeadSensorData) {
    const auto offload = Parameter::make<Parameter::offload>(true);
    const auto refused = mEffect->setParameter(offload);
    // Setting the offload flag before open fails with the no-context error.
    EXPECT_EQ(refused.getExceptionCode(), EX_NULL_POINTER);
    EXPECT_STREQ(refused.getMessage(), "nullContext");
    const auto noContextGet = getVendor(*mEffect, 9, 4);
    // Reading id 9 back before open fails the same way.
    EXPECT_EQ(noContextGet.exceptionCode, EX_NULL_POINTER);

    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());  // filter open
    const auto sample = floats({0.1f, 0.2f, 0.3f});

    struct Step {
        std::optional<bool> offload;
        size_t orientationSends;  // head orientations sent for one sample
    };
    // The steps run in order on one instance. A sample is sent with offload never set (0 sends),
    // then with true (1), false (0), and true again (1). This shows the flag starts off and each
    // toggle takes effect at once.
    const Step steps[] = {{std::nullopt, 0}, {true, 1}, {false, 0}, {true, 1}};
    for (const Step& step : steps) {
        if (step.offload) {
            ASSERT_TRUE(
                mEffect->setParameter(Parameter::make<Parameter::offload>(*step.offload)).isOk());
        }
        // The call count is taken as a baseline so that only the calls made for this sample are
        // searched for id 513.
        const int from = gefchain_call_count();
        ASSERT_TRUE(setVendor(*mEffect, 515, sample).isOk());
        EXPECT_EQ(sendsOf(gefCalls(from), 513).size(), step.orientationSends);
    }
}

TEST_F(HelmsicFactoryTest, DeviceChangesReachTheServiceAndBypassTheDspForHdmi) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 1));

    struct Row {
        AudioDeviceDescription device;
        int64_t serviceClass;
        size_t enables;  // DSP enables so far
        size_t disables;
    };
    // The rows run in order and their counts add up. The analog headphone keeps the single enable.
    // HDMI adds the first disable. A2DP after HDMI enables again, giving 2 enables and 1 disable.
    const Row rows[] = {
        {device(AudioDeviceType::OUT_HEADPHONE, AudioDeviceDescription::CONNECTION_ANALOG), 0x8, 1,
         0},
        {device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_HDMI), 0x400, 1, 1},
        {device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_BT_A2DP), 0x80, 2,
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.device.toString());
        // The service's call log is cleared so that each row sees only its own setDevice.
        vexal::qvshal_control::clearCalls();
        ASSERT_TRUE(setDevice(*mEffect, row.device).isOk());
        const auto told = vexal::qvshal_control::callsNamed("setDevice");
        ASSERT_EQ(told.size(), 1u);
        ASSERT_FALSE(told[0].ints.empty());
        // Only the first integer of the service call is checked against the row's value.
        EXPECT_EQ(told[0].ints[0], row.serviceClass);
        ASSERT_TRUE(waitForGefCalls("gef_enable_effect", row.enables));
        ASSERT_TRUE(waitForGefCalls("gef_disable_effect", row.disables));
    }
    // The service was connected once, at the first device change.
    EXPECT_EQ(vexal::qvshal_control::clientCount(), 1u);
}

TEST_F(HelmsicFactoryTest, ACallBypassesTheChainUntilTheNextDeviceChange) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 1));

    struct Row {
        AudioMode mode;
        size_t enables;
        size_t disables;
    };
    // The rows run in order. RINGTONE changes nothing, IN_CALL adds the disable, and the later
    // modes add neither an enable nor a disable.
    const Row rows[] = {
        {AudioMode::RINGTONE, 1, 0},
        {AudioMode::IN_CALL, 1, 1},
        {AudioMode::IN_COMMUNICATION, 1, 1},
        // Leaving the call keeps the bypass: the chain stays off.
        {AudioMode::NORMAL, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(toString(row.mode));
        ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::mode>(row.mode)).isOk());
        ASSERT_TRUE(waitForGefCalls("gef_enable_effect", row.enables));
        ASSERT_TRUE(waitForGefCalls("gef_disable_effect", row.disables));
    }
    // The pause lets a late enable show up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(countCalls(gefCalls(), "gef_enable_effect"), 1u);
    // The next device change lifts it.
    ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
    // A setDevice after the call re-enables the DSP effect, making 2 enables.
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 2));

    // A bypass asked for before the call outlasts it and the device change after it.
    ASSERT_TRUE(setVendor(*mEffect, 18, words({1})).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_disable_effect", 2));
    ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::mode>(AudioMode::IN_CALL)).isOk());
    ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::mode>(AudioMode::NORMAL)).isOk());
    ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The call and the device change after it did not re-enable, so enables stay at 2.
    EXPECT_EQ(countCalls(gefCalls(), "gef_enable_effect"), 2u);
}

// A voice or video call in an app takes the chain off the DSP as a telephony call does, also
// when no telephony call came before it.
TEST_F(HelmsicFactoryTest, ACommunicationCallBypassesTheChainWithoutATelephonyCallFirst) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    ASSERT_TRUE(waitForGefCalls("gef_enable_effect", 1));
    ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::mode>(AudioMode::NORMAL)).isOk());
    ASSERT_TRUE(mEffect->setParameter(Parameter::make<Parameter::mode>(AudioMode::IN_COMMUNICATION))
                    .isOk());
    // The NORMAL mode first makes sure no earlier IN_CALL is involved; IN_COMMUNICATION alone must
    // disable.
    EXPECT_TRUE(waitForGefCalls("gef_disable_effect", 1))
        << "the DSP effect stayed on through the communication call";
    // The one enable from START is the only enable.
    EXPECT_EQ(countCalls(gefCalls(), "gef_enable_effect"), 1u);
}

TEST_F(HelmsicFactoryTest, ChainLogsFollowTheLevelPropertyTheHardwareContextsDoNot) {
    struct Row {
        const char* level;  // "persist.vendor.vexal.loglevel"; empty: unset (2)
        bool chainDebug;    // AHAL_VxlKorEffectContext debug lines
        bool factoryDebug;  // AHAL_VxlKorHwEffectImpl debug lines
    };
    // "0" and "1" silence the debug lines of both components. The empty value leaves the property
    // unset, and debug lines then appear.
    const Row rows[] = {{"0", false, false}, {"1", false, false}, {"", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        // property_set returns 0 on success.
        ASSERT_EQ(property_set("persist.vendor.vexal.loglevel", row.level), 0);
        // The capture begins before restart() and open() so the lines they produce are recorded,
        // and it is scoped to one row.
        platform::ScopedLogCapture logs;
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(open());
        EXPECT_EQ(logs.contains("AHAL_VxlKorEffectContext", ANDROID_LOG_DEBUG, "init()"),
                  row.chainDebug);
        EXPECT_EQ(logs.contains("AHAL_VxlKorHwEffectImpl", ANDROID_LOG_DEBUG, "is created"),
                  row.factoryDebug);
        // The hardware context writes its own lines whatever the level.
        EXPECT_TRUE(logs.contains("AHAL_VxlKorHwEffectContext", ANDROID_LOG_DEBUG, "init()"));
        // Errors always go out.
        const AudioUuid type = typeUuid();
        std::shared_ptr<IEffect> refused;
        // The return value is ignored; the row checks only that the error line is logged.
        Plugin::get().createEffect(&type, &refused);
        EXPECT_TRUE(logs.contains("AHAL_VxlKorHwEffectImpl", ANDROID_LOG_ERROR,
                                  "createEffect(): uuid is not supported"));
    }
}

TEST_F(HelmsicFactoryTest, DestroyingTheLastReferenceClosesAnOpenInstance) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    ASSERT_TRUE(mEffect->command(CommandId::START).isOk());
    // destroyEffect refuses a started instance, and its session stays registered.
    EXPECT_EQ(Plugin::get().destroyEffect(mEffect), EX_ILLEGAL_STATE);
    EXPECT_EQ(gefchain_session_count(), 1);
    mEffect.reset();
    // Releasing the last reference tears down the session and the service client without an
    // explicit close.
    EXPECT_EQ(gefchain_session_count(), 0);
    EXPECT_EQ(vexal::qvshal_control::clientCount(), 0u);
}

}  // namespace
}  // namespace helmsic_test
