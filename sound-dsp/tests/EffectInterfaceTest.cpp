// The library record, descriptor, instance slots and the command table.
#include <android-base/properties.h>
#include <platform/LogCapture.h>
#include <sorvella/EffectDiVorirDSP.h>
#include <string.h>

#include "SorvellaTestSupport.h"

namespace sorvella_test {
namespace {

using DescriptorFn = int32_t (*)(uint32_t, effect_descriptor_t*);
using CountFn = int32_t (*)(uint32_t*);

// The tag, version, names and null reserved field form the exported library record; the second
// half checks that all three ways of getting the descriptor return the same bytes.
TEST_F(SorvellaTest, LibraryRecordAndDescriptorAreTheSameEverywhere) {
    audio_effect_library_t* lib = aeli();
    EXPECT_EQ(0x41454C54u, lib->tag);
    EXPECT_EQ(0x00030000u, lib->version);
    EXPECT_STREQ("DiVorir Library", lib->name);
    EXPECT_STREQ("DiVorir Audio Effect", lib->implementor);
    EXPECT_EQ(nullptr, lib->reserved);

    effect_descriptor_t fromLibrary, fromQuery, fromInstance;
    // Each descriptor is pre-filled with a different byte, so the memcmp checks below pass only if
    // each path wrote every byte of its copy, padding and unused name bytes included.
    memset(&fromLibrary, 0x55, sizeof(fromLibrary));
    memset(&fromQuery, 0x66, sizeof(fromQuery));
    memset(&fromInstance, 0x77, sizeof(fromInstance));
    ASSERT_EQ(0, lib->get_descriptor(&kImplUuid, &fromLibrary));
    // The query and count entry points are looked up by symbol rather than through the library
    // record, so they are tested as separately exported functions.
    auto query = reinterpret_cast<DescriptorFn>(librarySymbol("DiVorirLib_QueryEffect"));
    ASSERT_NE(nullptr, query);
    ASSERT_EQ(0, query(0, &fromQuery));
    effect_handle_t handle = create();
    // create() gives a live instance, so its descriptor comes from the instance interface rather
    // than the library.
    ASSERT_EQ(0, (*handle)->get_descriptor(handle, &fromInstance));
    EXPECT_EQ(0, memcmp(&fromLibrary, &fromQuery, sizeof(fromLibrary)));
    EXPECT_EQ(0, memcmp(&fromLibrary, &fromInstance, sizeof(fromLibrary)));

    EXPECT_EQ(0, memcmp(&kTypeUuid, &fromLibrary.type, 16));
    EXPECT_EQ(0, memcmp(&kImplUuid, &fromLibrary.uuid, 16));
    EXPECT_EQ(0x00020000u, fromLibrary.apiVersion);
    EXPECT_EQ(0x07460208u, fromLibrary.flags);
    EXPECT_EQ(0, fromLibrary.cpuLoad);
    EXPECT_EQ(1, fromLibrary.memoryUsage);
    EXPECT_STREQ("DiVorir", fromLibrary.name);
    EXPECT_STREQ("DiVorir Audio Effect", fromLibrary.implementor);
    // Zero padding to the full 64 bytes.
    for (size_t i = strlen("DiVorir"); i < sizeof(fromLibrary.name); ++i) {
        EXPECT_EQ(0, fromLibrary.name[i]);
    }

    effect_descriptor_t unused;
    // A lookup by the type uuid, a null uuid, query index 1 and a null output are all refused with
    // -22. So only the implementation uuid and index 0 name the single effect counted below.
    EXPECT_EQ(-22, lib->get_descriptor(&kTypeUuid, &unused));
    EXPECT_EQ(-22, lib->get_descriptor(nullptr, &unused));
    EXPECT_EQ(-22, query(1, &unused));
    EXPECT_EQ(-22, (*handle)->get_descriptor(handle, nullptr));
    uint32_t count = 0;
    auto number = reinterpret_cast<CountFn>(librarySymbol("DiVorirLib_QueryNumberEffects"));
    ASSERT_NE(nullptr, number);
    EXPECT_EQ(0, number(&count));
    EXPECT_EQ(1u, count);
    // The instance offers no reverse-stream processing; the slot is left null.
    EXPECT_EQ(nullptr, (*handle)->process_reverse);
}

TEST_F(SorvellaTest, ProcessOnlyChecksTheBuffers) {
    effect_handle_t handle = create();
    // The input and output are filled with different constants and compared afterwards, to check
    // that process() writes neither buffer, even when it succeeds.
    std::vector<float> in(256 * 2, 0.25f), out(256 * 2, -0.5f), half(128 * 2, 1.0f);
    struct Case {
        size_t inFrames, outFrames;
        bool nullRaw;
        int32_t expected;
    } cases[] = {
        {256, 256, false, 0}, {256, 128, false, -22}, {0, 0, false, -22}, {256, 256, true, -22}};
    for (const Case& c : cases) {
        audio_buffer_t inBuffer{c.inFrames, {c.nullRaw ? nullptr : in.data()}};
        audio_buffer_t outBuffer{c.outFrames, {out.data()}};
        // The frame count is printed with a failure so that the failing case can be identified.
        EXPECT_EQ(c.expected, (*handle)->process(handle, &inBuffer, &outBuffer)) << c.inFrames;
    }
    EXPECT_EQ(std::vector<float>(512, 0.25f), in);
    EXPECT_EQ(std::vector<float>(512, -0.5f), out);
}

TEST_F(SorvellaTest, TenSlotsAndStaleHandles) {
    platform::ScopedLogCapture logs;
    std::vector<effect_handle_t> handles;
    // Instances take slot ids in order from 0, so the tenth gets appId 9 and the table is then
    // full.
    for (int i = 0; i < 10; ++i) {
        handles.push_back(create());
        EXPECT_EQ(i, reinterpret_cast<DiVorirContext*>(handles.back())->appId);
    }
    effect_handle_t extra = nullptr;
    // An eleventh create fails and logs the allocation error.
    EXPECT_EQ(-22, aeli()->create_effect(&kImplUuid, 1, 2, &extra));
    EXPECT_TRUE(logs.contains("EffectDiVorir_FX", ANDROID_LOG_ERROR,
                              "DiVorirLib_Create(), allocate application id failed! "));
    // The interface pointer is saved before the release so that a copy of the context can be built
    // from it below.
    const effect_interface_s* itfe = *handles[3];
    release(handles[3]);
    // A released handle, or one this library never gave out, is refused, not freed again.
    EXPECT_EQ(-22, aeli()->release_effect(handles[3]));
    // The copy has the real interface table and the appId of a live slot, yet release and command
    // still refuse it. So a handle must be the pointer the library handed out, not just a context
    // with valid-looking fields.
    DiVorirContext foreign{};
    foreign.itfe = itfe;
    foreign.appId = 5;
    auto foreignHandle = reinterpret_cast<effect_handle_t>(&foreign);
    EXPECT_EQ(-22, aeli()->release_effect(foreignHandle));
    EXPECT_EQ(-22, aeli()->release_effect(nullptr));
    uint32_t replySize = 4;
    int32_t reply = 7;
    EXPECT_EQ(-22, itfe->command(foreignHandle, EFFECT_CMD_INIT, 0, nullptr, &replySize, &reply));
    // The refused command leaves the caller's reply value as it was.
    EXPECT_EQ(7, reply);

    effect_handle_t again = create();
    // The freed slot 3 is the lowest free id, so the next create reuses it.
    EXPECT_EQ(3, reinterpret_cast<DiVorirContext*>(again)->appId);

    // The type uuid is not this implementation: refused silently, no slot taken.
    logs.clear();
    // Slot 3 stays held by 'again', and every other slot is released. The checks below therefore
    // run with free slots available, so a refusal cannot be blamed on a full table.
    for (size_t i = 0; i < handles.size(); ++i) {
        if (i != 3) release(handles[i]);
    }
    EXPECT_EQ(-22, aeli()->create_effect(&kTypeUuid, 1, 2, &extra));
    EXPECT_EQ(-22, aeli()->create_effect(nullptr, 1, 2, &extra));
    // Neither the wrong uuid nor the null uuid produces an allocation error log.
    EXPECT_EQ(0u, logs.count("EffectDiVorir_FX", ANDROID_LOG_ERROR, "allocate"));
    effect_handle_t first = create();
    // With every slot except 3 free, the lowest free id, 0, is handed out.
    EXPECT_EQ(0, reinterpret_cast<DiVorirContext*>(first)->appId);
}

// Builds a config that differs only in the two sample rates and the output access mode. Channels,
// format and masks are the same on both sides, so any rejection comes from the arguments.
effect_config_t makeConfig(uint32_t inRate, uint32_t outRate, uint8_t accessMode) {
    effect_config_t config{};
    config.inputCfg.samplingRate = inRate;
    config.outputCfg.samplingRate = outRate;
    config.inputCfg.channels = config.outputCfg.channels = 3;
    config.inputCfg.format = config.outputCfg.format = 5;
    config.outputCfg.accessMode = accessMode;
    config.inputCfg.mask = config.outputCfg.mask = EFFECT_CONFIG_ALL;
    return config;
}

// Returns the raw bytes of the struct, so commands can send it and replies can be compared with it
// byte for byte.
std::vector<uint8_t> bytesOf(const effect_config_t& config) {
    const auto* p = reinterpret_cast<const uint8_t*>(&config);
    return std::vector<uint8_t>(p, p + sizeof(config));
}

// This is the expected first reply word for rows whose command must not write into the reply.
constexpr int32_t kUntouched = static_cast<int32_t>(0xABABABAB);

TEST_F(SorvellaTest, CommandTableChecksEachCodesSizes) {
    effect_handle_t handle = create();
    const std::vector<uint8_t> goodConfig = bytesOf(makeConfig(48000, 48000, 0));
    std::vector<uint8_t> appName(260, 'a');
    // In each row, result is the command's return value and replyWord is the status the command
    // writes into the reply. For example, SET_CONFIG with rates 48000 and 44100 returns 0 but
    // writes -22.
    struct Row {
        uint32_t code;
        std::vector<uint8_t> cmd;
        uint32_t replyRoom;
        int32_t result;
        int32_t replyWord;
    } rows[] = {
        {EFFECT_CMD_INIT, {}, 4, 0, 0},
        {EFFECT_CMD_INIT, {}, 8, -22, kUntouched},
        {EFFECT_CMD_INIT, {}, 0, -22, kUntouched},
        {EFFECT_CMD_SET_CONFIG, goodConfig, 4, 0, 0},
        {EFFECT_CMD_SET_CONFIG, bytesOf(makeConfig(48000, 44100, 0)), 4, 0, -22},
        {EFFECT_CMD_SET_CONFIG, bytesOf(makeConfig(48000, 48000, 1)), 4, 0, -22},
        {EFFECT_CMD_SET_CONFIG, bytesOf(makeConfig(48000, 48000, 2)), 4, 0, 0},
        {EFFECT_CMD_SET_CONFIG, std::vector<uint8_t>(111), 4, -22, kUntouched},
        {EFFECT_CMD_SET_CONFIG, goodConfig, 8, -22, kUntouched},
        {EFFECT_CMD_RESET, {}, 4, 0, kUntouched},
        {EFFECT_CMD_ENABLE, {}, 8, -22, kUntouched},
        {EFFECT_CMD_DISABLE, {}, 2, -22, kUntouched},
        {EFFECT_CMD_SET_PARAM, std::vector<uint8_t>(19), 4, -22, kUntouched},
        {EFFECT_CMD_SET_PARAM, intRecord(3, 1), 8, -22, kUntouched},
        {EFFECT_CMD_SET_PARAM, intRecord(3, 1), 4, 0, 0},
        {EFFECT_CMD_SET_PARAM_DEFERRED, {}, 4, 0, kUntouched},
        {EFFECT_CMD_SET_PARAM_COMMIT, {}, 4, 0, kUntouched},
        {EFFECT_CMD_GET_PARAM, std::vector<uint8_t>(15), 20, -22, kUntouched},
        {EFFECT_CMD_GET_PARAM, getRecord(4), 19, -22, kUntouched},
        {EFFECT_CMD_GET_PARAM, getRecord(4), 0, -22, kUntouched},
        {EFFECT_CMD_SET_DEVICE, le32({0x400}), 4, 0, kUntouched},
        {EFFECT_CMD_SET_DEVICE, {1, 2, 3}, 4, -22, kUntouched},
        {EFFECT_CMD_SET_VOLUME, {}, 4, 0, kUntouched},
        {EFFECT_CMD_SET_AUDIO_MODE, le32({2}), 4, 0, kUntouched},
        {EFFECT_CMD_SET_AUDIO_MODE, le32({2, 0}), 4, -22, kUntouched},
        {EFFECT_CMD_SET_CONFIG_REVERSE, {}, 4, 0, kUntouched},
        {EFFECT_CMD_SET_INPUT_DEVICE, {}, 4, 0, kUntouched},
        {EFFECT_CMD_GET_CONFIG, {}, 100, -22, kUntouched},
        {EFFECT_CMD_GET_CONFIG_REVERSE, {}, 4, 0, kUntouched},
        {EFFECT_CMD_GET_FEATURE_SUPPORTED_CONFIGS, {}, 4, 0, kUntouched},
        {EFFECT_CMD_GET_FEATURE_CONFIG, {}, 4, 0, kUntouched},
        {EFFECT_CMD_SET_FEATURE_CONFIG, {}, 4, 0, kUntouched},
        {EFFECT_CMD_SET_AUDIO_SOURCE, {}, 4, 0, kUntouched},
        {EFFECT_CMD_OFFLOAD, {}, 4, 0, 0},
        {EFFECT_CMD_OFFLOAD, {}, 0, -22, kUntouched},
        {EFFECT_CMD_DUMP, {}, 4, 0, kUntouched},
        {EFFECT_CMD_GET_INITIAL_ENABLED, {}, 4, 0, 1},
        {EFFECT_CMD_GET_INITIAL_ENABLED, {}, 5, -22, kUntouched},
        {EFFECT_CMD_SET_AUDIO_STANDBY, {}, 4, 0, 0},
        {EFFECT_CMD_SET_APP_NAME, appName, 4, 0, 0},
        {EFFECT_CMD_SET_APP_NAME, appName, 0, 0, kUntouched},
        {EFFECT_CMD_SET_APP_NAME, std::vector<uint8_t>(259, 'a'), 4, -22, kUntouched},
        {25, std::vector<uint8_t>(8), 4, 0, kUntouched},
        {25, std::vector<uint8_t>(7), 4, -22, kUntouched},
        {26, {}, 4, 0, kUntouched},
        {0x10000, {}, 4, 0, kUntouched},
    };
    // Rows show that INIT, ENABLE, DISABLE, SET_PARAM and GET_INITIAL_ENABLED need a reply of
    // exactly four bytes. GET_PARAM rejects a 19-byte reply but not 20, and SET_AUDIO_MODE rejects
    // eight command bytes. The codes that only reply 0 (RESET, SET_VOLUME, 26, 0x10000 and others)
    // leave the reply untouched.
    for (const Row& row : rows) {
        Reply reply = command(handle, row.code, row.cmd, row.replyRoom);
        EXPECT_EQ(row.result, reply.result)
            << "code " << row.code << " cmd " << row.cmd.size() << " reply " << row.replyRoom;
        // word(0) reads four bytes, so rows with a smaller reply area check only the return value.
        if (row.replyRoom >= 4) {
            EXPECT_EQ(row.replyWord, reply.word(0)) << "code " << row.code;
        }
    }
    // A null reply-size pointer is a failed check, never a crash.
    int32_t word = 0;
    // Each of these codes gets a null reply-size pointer. Code 24 is sent the 260-byte name buffer
    // and must still return 0. Every other code is sent intRecord(4, 1) and must fail with -22.
    for (uint32_t code : {0u, 3u, 4u, 5u, 8u, 14u, 20u, 22u, 23u, 24u}) {
        std::vector<uint8_t> cmd = code == 24 ? appName : intRecord(4, 1);
        int32_t result = (*handle)->command(handle, code, static_cast<uint32_t>(cmd.size()),
                                            cmd.data(), nullptr, &word);
        EXPECT_EQ(code == 24 ? 0 : -22, result) << code;
    }
}

TEST_F(SorvellaTest, ConfigurationIsStoredOnlyWhenAccepted) {
    effect_handle_t handle = create();
    // Before any SET_CONFIG, the stored configuration reads back as all zero bytes.
    Reply before = command(handle, EFFECT_CMD_GET_CONFIG, {}, sizeof(effect_config_t));
    ASSERT_EQ(0, before.result);
    EXPECT_EQ(std::vector<uint8_t>(sizeof(effect_config_t), 0), before.bytes);
    const effect_config_t accepted = makeConfig(44100, 44100, 2);
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_CONFIG, bytesOf(accepted), 4).word(0));
    // The mismatched-rate config is rejected through the reply word, and the readback below shows
    // it did not overwrite the accepted one.
    EXPECT_EQ(
        -22,
        command(handle, EFFECT_CMD_SET_CONFIG, bytesOf(makeConfig(48000, 44100, 0)), 4).word(0));
    Reply after = command(handle, EFFECT_CMD_GET_CONFIG, {}, sizeof(effect_config_t));
    EXPECT_EQ(bytesOf(accepted), after.bytes);
}

// Counts the recorded calls with this function name; each matching call adds one through the
// bool-to-int conversion.
int countOf(const std::vector<Call>& calls, const std::string& function) {
    int n = 0;
    for (const Call& call : calls) n += call.function == function;
    return n;
}

TEST_F(SorvellaTest, SkipNextDisableAndTheEnableParameter) {
    effect_handle_t handle = create();
    // gefrec_call_count() marks the recorded calls made so far, so each check below counts only
    // the calls made after setup.
    int mark = gefrec_call_count();
    // Enabled at start: a second enable is not sent again.
    EXPECT_EQ(0, command(handle, EFFECT_CMD_ENABLE, {}, 4).word(0));
    EXPECT_EQ(0, countOf(callsFrom(mark), "gef_enable_effect"));

    // Parameter 22 set to 1 makes the next disable return 0 without writing the reply or calling
    // the DSP.
    setInt(handle, 22, 1);
    Reply skipped = command(handle, EFFECT_CMD_DISABLE, {}, 4);
    EXPECT_EQ(0, skipped.result);
    EXPECT_EQ(kUntouched, skipped.word(0));
    EXPECT_EQ(0, countOf(callsFrom(mark), "gef_disable_effect"));

    // The skip applies only once: this second disable reaches the DSP and writes status 0.
    Reply disabled = command(handle, EFFECT_CMD_DISABLE, {}, 4);
    EXPECT_EQ(0, disabled.word(0));
    EXPECT_EQ(1, countOf(callsFrom(mark), "gef_disable_effect"));
    // Word 4 of the GET_PARAM reply carries the value of parameter 25, which here reads 0 after
    // the disable.
    Reply state = command(handle, EFFECT_CMD_GET_PARAM, getRecord(25), 20);
    EXPECT_EQ(0, state.result);
    EXPECT_EQ(0, state.word(4));

    // Id 25 runs the enable commands, skip rule included.
    setInt(handle, 25, 1);
    EXPECT_EQ(1, countOf(callsFrom(mark), "gef_enable_effect"));
    EXPECT_EQ(1, command(handle, EFFECT_CMD_GET_PARAM, getRecord(25), 20).word(4));
    setInt(handle, 22, 1);
    setInt(handle, 25, 0);
    // The disable by 25=0 right after 22=1 is skipped, and only the repeat reaches the DSP,
    // bringing the total to two.
    EXPECT_EQ(1, countOf(callsFrom(mark), "gef_disable_effect"));
    setInt(handle, 25, 0);
    EXPECT_EQ(2, countOf(callsFrom(mark), "gef_disable_effect"));
}

TEST_F(SorvellaTest, FailedEnableLeavesStateAndIsRetried) {
    // The start-up push fails: the next enable must still reach the DSP.
    gefrec_script_result("gef_enable_effect", -5);
    effect_handle_t handle = create();
    gefrec_script_result("gef_enable_effect", 0);
    int mark = gefrec_call_count();
    EXPECT_EQ(0, command(handle, EFFECT_CMD_ENABLE, {}, 4).word(0));
    EXPECT_EQ(1, countOf(callsFrom(mark), "gef_enable_effect"));
    EXPECT_EQ(kCallsPerSend, countOf(callsFrom(mark), "gef_set_ar_param") +
                                 countOf(callsFrom(mark), "gef_store_ar_cacheparam"));

    // A failed disable leaves the state and the persisted key as they were.
    gefrec_script_result("gef_disable_effect", -5);
    command(handle, EFFECT_CMD_DISABLE, {}, 4);
    // After the failed disable, parameter 25 still reads 1. Only the successful retry below brings
    // it to 0.
    EXPECT_EQ(1, command(handle, EFFECT_CMD_GET_PARAM, getRecord(25), 20).word(4));
    gefrec_script_result("gef_disable_effect", 0);
    command(handle, EFFECT_CMD_DISABLE, {}, 4);
    EXPECT_EQ(0, command(handle, EFFECT_CMD_GET_PARAM, getRecord(25), 20).word(4));

    // The library switches off but the module send fails (every live set and both stores): the
    // DSP is in neither state, so the request that follows must still go out, whether it turns
    // the effect back on or asks again for off.
    const int setFailures[4] = {-1, -1, -1, -1};
    const int storeFailures[2] = {-1, -7};
    for (const bool enableAfter : {true, false}) {
        SCOPED_TRACE(enableAfter ? "enable after the failed disable" : "disable again");
        // The effect is switched on first, so every pass starts from the same state before the
        // disable that is made to fail.
        command(handle, EFFECT_CMD_ENABLE, {}, 4);
        // The next four live sets and the next two cache stores fail, which makes the whole module
        // send for this disable fail.
        gefrec_script_next_results("gef_set_ar_param", setFailures, 4);
        gefrec_script_next_results("gef_store_ar_cacheparam", storeFailures, 2);
        mark = gefrec_call_count();
        command(handle, EFFECT_CMD_DISABLE, {}, 4);
        EXPECT_EQ(1, countOf(callsFrom(mark), "gef_disable_effect"));
        ASSERT_EQ("false", android::base::GetProperty("persist.vendor.audio.divorir.disable", ""))
            << "the module send was meant to fail, leaving the disable unpersisted";
        mark = gefrec_call_count();
        command(handle, enableAfter ? EFFECT_CMD_ENABLE : EFFECT_CMD_DISABLE, {}, 4);
        const std::vector<Call> after = callsFrom(mark);
        EXPECT_EQ(1, countOf(after, enableAfter ? "gef_enable_effect" : "gef_disable_effect"));
        // The follow-up must issue the library call and then one full module send. after[1] is the
        // first module call, and its word 7 holds 1 for enable or 0 for disable.
        ASSERT_EQ(static_cast<size_t>(1 + kCallsPerSend), after.size())
            << "expected the library switch followed by one module send";
        EXPECT_EQ(enableAfter ? 1u : 0u, after[1].words().at(7)) << "module-enable value";
        EXPECT_EQ(enableAfter ? "false" : "true",
                  android::base::GetProperty("persist.vendor.audio.divorir.disable", ""));
    }
}

}  // namespace
}  // namespace sorvella_test
