// The chain's vendor parameters both ways through IEffect, the service queries and their
// replies, the service unreachable and then reachable, the service's update pass, the audio
// flags, the binaural flag and the service's death. ('dom' is rebuilt by the DSP driver before
// it is sent, so the DSP-side checks here use codes that travel unchanged.)
#include <cutils/properties.h>
#include <korparamstorage/KorParamCache.h>
#include <platform/LogCapture.h>

#include <functional>
#include <map>
#include <tuple>

#include "HelmsicClient.h"

namespace helmsic_test {
namespace {

namespace qvs = vexal::qvshal_control;
using ::aidl::android::media::audio::common::AudioChannelLayout;

constexpr int32_t kGlobalSet = 0x40000000;

std::vector<uint8_t> paramList(
    int32_t commitDevice,
    std::vector<std::tuple<int32_t, const char*, std::vector<int32_t>>> entries) {
    vexal::KorParamListBuilder builder;
    builder.commitDevice(commitDevice);
    for (auto& [device, text, values] : entries) builder.add(device, code(text), values);
    return builder.bytes();
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class HelmsicVendorParamTest : public HelmsicTest {};

// Each row sets one vendor id through setVendor, checks acceptance, and then may check what
// reached the DSP side or the service. Rows run in order on one open instance.
TEST_F(HelmsicVendorParamTest, SetParametersAndTheirRefusals) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    // The list is built complete and then loses its last byte, so its entries claim one byte more
    // than the value carries. The row expects this to be refused and nothing to be committed.
    std::vector<uint8_t> truncatedList = paramList(kGlobalSet, {{kGlobalSet, "xvle", {2}}});
    truncatedList.pop_back();

    // `setup` runs just before the set. `check` receives only the engine calls recorded from the
    // set onwards.
    struct Row {
        const char* name;
        int32_t id;
        std::vector<uint8_t> value;
        bool accepted;
        std::function<void()> setup;
        std::function<void(const std::vector<gefchain::RecordedCall>&)> check;
    };
    const Row rows[] = {
        {"value list, committed", 0, paramList(kGlobalSet, {{kGlobalSet, "xvle", {2}}}), true,
         nullptr,
         [](const auto& calls) {
             // With a non-zero commit device the list is committed, and the first committed 'xvle'
             // carries the list's value 2.
             EXPECT_EQ(firstCommitted(calls, "xvle"), std::vector<int32_t>{2});
         }},
        {"value list, not committed", 0, paramList(0, {{kGlobalSet, "xvle", {3}}}), true, nullptr,
         [](const auto& calls) { EXPECT_TRUE(commits(calls).empty()); }},
        {"value list cut short", 0, truncatedList, false, nullptr,
         [](const auto& calls) { EXPECT_TRUE(commits(calls).empty()); }},
        {"selected tuning", 4, concat(words({3}), text("abc")), true, nullptr,
         [](const auto&) {
             // Id 4 splits its value into a leading port word, which the service sees as the int
             // 3, and the remaining bytes, here "abc".
             const auto told = qvs::callsNamed("setSelectedTuningDevice");
             ASSERT_EQ(told.size(), 1u);
             EXPECT_EQ(told[0].ints, std::vector<int64_t>{3});
             EXPECT_EQ(told[0].bytes, text("abc"));
         }},
        {"selected tuning without its port",
         4,
         {1, 2},
         false,
         nullptr,
         [](const auto&) { EXPECT_TRUE(qvs::callsNamed("setSelectedTuningDevice").empty()); }},
        {"processing parameters", 5, text("geq=1"), true, nullptr,
         [](const auto&) {
             // Id 5 forwards its text to the service's setKorParameter byte for byte, with no port
             // word in front.
             const auto told = qvs::callsNamed("setKorParameter");
             ASSERT_EQ(told.size(), 1u);
             EXPECT_EQ(told[0].bytes, text("geq=1"));
         }},
        {"processing parameters the service refuses", 5, text("geq=9"), false,
         [] { qvs::setKorParameterStatus(-5); }, nullptr},
        {"head-tracking mode without a word", 9, {1, 0, 0}, false, nullptr, nullptr},
        {"skip hard bypass", 19, {}, true, nullptr, nullptr},
        {"audio flags", 21, words({0}), true, nullptr, nullptr},
        {"audio flags without a word", 21, {0, 0}, false, nullptr, nullptr},
        {"head tracking on without a word",
         512,
         {1, 0},
         false,
         nullptr,
         [](const auto& calls) { EXPECT_TRUE(sendsOf(calls, 512).empty()); }},
        {"head tracking on", 512, words({1}), true, nullptr,
         [](const auto& calls) {
             // The accepted form sends id 512 exactly once with the single value 1. The two-byte
             // row above produced no send at all.
             const auto on = sendsOf(calls, 512);
             ASSERT_EQ(on.size(), 1u);
             EXPECT_EQ(on[0].values, std::vector<int32_t>{1});
         }},
        {"head sensor, two floats", 515, floats({0, 0}), false, nullptr, nullptr},
        {"head sensor, four floats", 515, floats({0, 0, 0, 0}), false, nullptr, nullptr},
        {"manual re-centre", 516, {}, true, nullptr, nullptr},
        {"bypass", 18, words({0}), true, nullptr, nullptr},
        {"io handle", 20, words({13}), true, nullptr, nullptr},
        {"version is read-only", 3, words({0}), false, nullptr, nullptr},
        {"version with a port is read-only too", 0x103, words({0}), false, nullptr, nullptr},
        {"tuning list is read-only", 1, words({0}), false, nullptr, nullptr},
        {"unknown id", 0x77, words({0}), false, nullptr, nullptr},
    };
    // The recorded service calls and the setKorParameter status are reset for every row. This
    // keeps one row's calls from reaching another row's check, and keeps the -5 status set by one
    // row's setup from refusing later rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qvs::clearCalls();
        qvs::setKorParameterStatus(0);
        if (row.setup) row.setup();
        // The gef call count is taken before the set, so gefCalls(from) holds only the calls this
        // row caused.
        const int from = gefchain_call_count();
        const auto status = setVendor(*mEffect, row.id, row.value);
        EXPECT_EQ(status.isOk(), row.accepted);
        // Every refusal in the table has the same code and message, whatever the reason. This
        // includes a well-formed value that the service refuses with -5.
        if (!row.accepted) {
            EXPECT_EQ(status.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
            EXPECT_STREQ(status.getMessage(), "paramNotSupported");
        }
        if (row.check) row.check(gefCalls(from));
    }
}

// Each row sets or gets one vendor id and expects a line with the given priority and text under
// the tag AHAL_VxlKorEffectContext. The loglevel property is raised first so that the verbose row
// is emitted.
TEST_F(HelmsicVendorParamTest, HandlersInsideTheDispatchersLogUnderTheirNames) {
    ASSERT_EQ(property_set("persist.vendor.vexal.loglevel", "3"), 0);  // verbose lines too
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    struct Row {
        int32_t id;
        std::optional<uint32_t> getRoom;  // a get with this room, else a set of `value`
        std::vector<uint8_t> value;
        android_LogPriority priority;
        const char* text;
    };
    const Row rows[] = {
        {9, std::nullopt, words({1}), ANDROID_LOG_DEBUG,
         "setParamImpl() received parameter EFFECT_PARAM_HT_MODE: 1"},
        {512, std::nullopt, words({0}), ANDROID_LOG_DEBUG,
         "setParamImpl() received parameter EFFECT_PARAM_HT_EN"},
        {515, std::nullopt, floats({0, 0}), ANDROID_LOG_ERROR,
         "setParamImpl() Unexpected size 8 for parameter EFFECT_PARAM_HT_HEAD_SENSOR"},
        {516,
         std::nullopt,
         {},
         ANDROID_LOG_DEBUG,
         "setParamImpl() received parameter EFFECT_PARAM_IHT_MAN_REC_TRG"},
        {19,
         std::nullopt,
         {},
         ANDROID_LOG_VERBOSE,
         "setParamImpl() received parameter EFFECT_PARAM_SKIP_HARD_BYPASS"},
        {9,
         3u,
         {},
         ANDROID_LOG_ERROR,
         "getParamImpl(): Insufficient length 3 for EFFECT_PARAM_HT_MODE!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A fresh capture per row means only the lines from this row's call can match.
        platform::ScopedLogCapture logs;
        if (row.getRoom) {
            getVendor(*mEffect, row.id, *row.getRoom);
        } else {
            setVendor(*mEffect, row.id, row.value);
        }
        EXPECT_TRUE(logs.contains("AHAL_VxlKorEffectContext", row.priority, row.text));
    }
    // Clears the loglevel property that was set at the start of this test.
    ASSERT_EQ(property_set("persist.vendor.vexal.loglevel", ""), 0);
}

TEST_F(HelmsicVendorParamTest, GetParametersWithTheirExactReplies) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    // Stubbed service answers: tuning lists per port, including port -1, and a length of 9 for
    // port 2. Also a selected tuning, profile and preset names, where the 40-character names
    // exceed the rooms used below, and the tuning-version value.
    qvs::setTuningList(2, text("flat,rock"));
    qvs::setTuningList(-1, text("x"));
    qvs::setTuningListLen(2, 9);
    qvs::setSelectedTuning(1, text("rock"));
    qvs::setProfileName(1, "Movie");
    qvs::setProfileName(2, std::string(40, 'p'));
    qvs::setIeqPresetName(3, "Warm");
    qvs::setIeqPresetName(4, std::string(40, 'w'));
    // Only the low word reaches the reply: the "tuning version" row expects words({3}).
    qvs::setValue(qvs::valueId("VTFV"), 0x100000003LL);
    // Sets the head-tracking mode to 1 so that the get of id 9 has a value to return.
    ASSERT_TRUE(setVendor(*mEffect, 9, words({1})).isOk());

    // Puts the port above bit 16 of the id. For example, port(1, 2) gives 0x20001.
    const auto port = [](int32_t id, int32_t p) { return id | (p << 16); };
    struct Row {
        const char* name;
        int32_t id;
        uint32_t room;
        int32_t status;
        std::vector<uint8_t> value;  // the reply's value bytes
    };
    // The text with its terminating zero; the rest of the room stays as the request left it.
    std::vector<uint8_t> versionBytes = text("ROZAZI v2.2.0");
    // "ROZAZI v2.2.0" is 13 characters; with the zero it takes 14 bytes, so the last 2 of the 16
    // stay 0xEE.
    versionBytes.push_back(0);
    versionBytes.resize(16, 0xEE);
    // The rows probe room boundaries. "flat,rock" is 9 bytes, so a room of 9 fits and a room of 8
    // gives -22 with an empty value. Fixed 4-byte answers refuse 3 bytes of room. The tuning-list
    // length also refuses 8 bytes of room and reports those 8 bytes untouched. Names are cut to
    // the room instead of being refused.
    const Row rows[] = {
        {"tuning list", port(1, 2), 16, 0, text("flat,rock")},
        {"tuning list of port -1", port(1, -1), 16, 0, text("x")},
        {"tuning list of an unknown port", port(1, 5), 16, 0, {}},
        {"tuning list exactly as long as the room", port(1, 2), 9, 0, text("flat,rock")},
        {"tuning list longer than the room", port(1, 2), 8, -22, {}},
        {"tuning list length", port(2, 2), 4, 0, words({9})},
        {"tuning list length the service does not know", port(2, 7), 4, 0, words({-1})},
        {"tuning list length with 8 bytes of room", port(2, 2), 8, -22,
         std::vector<uint8_t>(8, 0xEE)},
        {"selected tuning", port(4, 1), 8, 0, text("rock")},
        {"selected tuning exactly as long as the room", port(4, 1), 4, 0, text("rock")},
        {"selected tuning longer than the room", port(4, 1), 3, -22, {}},
        {"profile name", port(6, 1), 32, 0, text("Movie")},
        {"profile name cut to the room", port(6, 2), 32, 0, text(std::string(32, 'p'))},
        {"tuning version", 7, 4, 0, words({3})},
        {"tuning version with 3 bytes of room", 7, 3, -22, {0xEE, 0xEE, 0xEE}},
        {"preset name", port(8, 3), 16, 0, text("Warm")},
        {"preset name cut to the room", port(8, 4), 5, 0, text("wwwww")},
        {"head-tracking mode", 9, 4, 0, words({1})},
        {"head-tracking mode with 3 bytes of room", 9, 3, -22, {0xEE, 0xEE, 0xEE}},
        {"version", 3, 16, 0, versionBytes},
        {"version, id with a port", 0x103, 16, 0, versionBytes},
        {"version without room", 3, 0, -22, {}},
        {"unknown id", 0x77, 4, -2, std::vector<uint8_t>(4, 0xEE)},
    };
    // reply.ok only says that the call returned. The status inside the reply may still be
    // negative, and the value size and bytes are compared exactly.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VendorReply reply = getVendor(*mEffect, row.id, row.room);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status(), row.status);
        EXPECT_EQ(reply.vsize(), row.value.size());
        EXPECT_EQ(reply.value(), row.value);
    }
}

TEST_F(HelmsicVendorParamTest, ProcessingParameterQueryCarriesItsIdAndNeverWritesPastTheRoom) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    // The stub answers the next getKorParameter with the 8 bytes "reply-8b" and status 3, which
    // the effect passes through unchanged.
    qvs::setKorParameterReply(text("reply-8b"), 3);
    // Traced through the expected request: the top byte 0xAB is kept in place, 0x12 becomes the
    // port word, and 0x34 becomes the selector word. The low byte 0x05 is the id 5 used on its own
    // in the rows below.
    const int32_t id = static_cast<int32_t>(0xAB123405u);
    const VendorReply reply = getVendor(*mEffect, id, 16);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.status(), 3);  // the service's status
    EXPECT_EQ(reply.value(), text("reply-8b"));
    const auto asked = qvs::callsNamed("getKorParameter");
    ASSERT_EQ(asked.size(), 1u);
    // The request is the whole room, led by the id's top byte, port byte and selector byte.
    std::vector<uint8_t> request = words({static_cast<int32_t>(0xAB000000u), 0x12, 0x34});
    // The three words fill 12 of the 16 bytes of room; the last 4 keep the 0xEE that getVendor
    // filled the room with.
    request.resize(16, 0xEE);
    EXPECT_EQ(asked[0].bytes, request);

    struct Row {
        const char* name;
        uint32_t room;
        std::vector<uint8_t> reply;
    };
    // Both rows fail on size. A room of 8 cannot hold the three 4-byte words, and a 13-byte reply
    // exceeds a room of 12.
    const Row refused[] = {
        {"no room for the three leading words", 8, text("r")},
        {"reply longer than the room", 12, text("reply of 13 b")},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        qvs::clearCalls();
        qvs::setKorParameterReply(row.reply, 0);
        const VendorReply small = getVendor(*mEffect, 5, row.room);
        ASSERT_TRUE(small.ok);
        EXPECT_EQ(small.status(), -22);
        EXPECT_EQ(small.vsize(), 0u);
        // The reply buffer stays 16 bytes whatever room was asked, and the value size is 0.
        EXPECT_EQ(small.bytes.size(), 16u);
    }
}

TEST_F(HelmsicVendorParamTest, UnreachableServiceGivesMinus19UntilItIsReachable) {
    // open() without a device, so no service connection has been made yet when the service becomes
    // unreachable.
    ASSERT_NO_FATAL_FAILURE(open());
    qvs::setReachable(false);
    qvs::setTuningList(0, text("flat"));
    {
        platform::ScopedLogCapture logs;
        // The device still reaches the DSP side and the change succeeds.
        ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
        const VendorReply reply = getVendor(*mEffect, 1, 16);
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status(), -19);
        EXPECT_EQ(setVendor(*mEffect, 5, text("a=1")).getExceptionCode(), EX_ILLEGAL_ARGUMENT);
        // Each of the three calls above (device change, get and set) logs one connection failure.
        // The failure may be logged under either context tag, so the two tags' counts are summed.
        EXPECT_EQ(logs.count("AHAL_VxlEffectContext", ANDROID_LOG_ERROR,
                             "Failed to connect vexal service") +
                      logs.count("AHAL_VxlKorEffectContext", ANDROID_LOG_ERROR,
                                 "Failed to connect vexal service"),
                  3u);
    }
    // No client stays registered after the failures, and the refused set never reaches the
    // service.
    EXPECT_EQ(qvs::clientCount(), 0u);
    EXPECT_TRUE(qvs::callsNamed("setKorParameter").empty());

    qvs::setReachable(true);
    // The first query after the service becomes reachable connects. It registers one client and
    // one death recipient, and answers with the port-0 tuning list.
    const VendorReply reply = getVendor(*mEffect, 1, 16);
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.status(), 0);
    EXPECT_EQ(reply.value(), text("flat"));
    EXPECT_EQ(qvs::clientCount(), 1u);
    EXPECT_EQ(qvs::deathRecipientCount(), 1u);
    // Connected now: a second query does not connect again.
    ASSERT_TRUE(getVendor(*mEffect, 1, 16).ok);
    // registerClient is counted once across both queries.
    EXPECT_EQ(qvs::callsNamed("registerClient").size(), 1u);
}

// Groups entries by device into one cache per device. A cache is added the first time a device
// appears, and later entries for that device go into the same cache.
vexal::KorParamCaches storedSets(
    std::vector<std::tuple<int32_t, const char*, std::vector<int32_t>>> entries) {
    vexal::KorParamCaches store;
    for (auto& [device, text, values] : entries) {
        ssize_t index = store.indexOfKey(device);
        if (index < 0) index = store.add(device, std::make_shared<vexal::KorParamCache>());
        store.editValueAt(index)->set(code(text), values.data(), static_cast<int>(values.size()));
    }
    return store;
}

TEST_F(HelmsicVendorParamTest, UpdatePassRecommitsTheStoredSetsThroughTheGates) {
    // 'ieon' is left out of the content-processing codes, so no gate touches it and it keeps 4 in
    // every row.
    vexal::korparamstorage_control::setContentProcCodes({code("geon"), code("dom"), code("xvle")});
    qvs::setStoredParams(
        storedSets(
            {{kGlobalSet, "xvle", {3}}, {kGlobalSet, "geon", {1}}, {kGlobalSet, "ieon", {4}}}),
        {11});
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());

    struct Row {
        const char* name;
        int64_t contentProc;  // "VCCP": 0 allows content processing
        int64_t volume;       // "VCDV": 0 allows the volume feature
        std::vector<int32_t> xvle, geon, ieon;
        const char* line;  // what the gate change logs; nullptr: no gate change
    };
    // Volume off zeroes only 'xvle'. Content processing off also zeroes 'geon'. Turning both back
    // on restores the stored 3 and 1. Each row logs the line for its gate change, except the
    // first, which changes nothing.
    const Row rows[] = {
        {"everything allowed", 0, 0, {3}, {1}, {4}, nullptr},
        {"volume feature off",
         0,
         1,
         {0},
         {1},
         {4},
         "updateContentProcEnabled() Disabling volume leveler in global effect"},
        {"content processing off",
         1,
         1,
         {0},
         {0},
         {4},
         "updateContentProcEnabled() Disabling content processing in effect"},
        {"both allowed again",
         0,
         0,
         {3},
         {1},
         {4},
         "updateContentProcEnabled() Enabling content processing in global effect"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        qvs::setValue(qvs::valueId("VCCP"), row.contentProc);
        qvs::setValue(qvs::valueId("VCDV"), row.volume);
        const int from = gefchain_call_count();
        platform::ScopedLogCapture logs;
        // Exactly one instance, this effect, must receive the update, and the pass must finish.
        const auto delivery = qvs::announceParamUpdate();
        ASSERT_TRUE(delivery.completed);
        ASSERT_EQ(delivery.delivered, 1u);
        if (row.line) {
            EXPECT_TRUE(logs.contains("AHAL_VxlKorEffectContext", row.line));
        }
        const auto calls = gefCalls(from);
        // The last commit of the pass carries every stored entry as the gates leave it.
        const auto all = commits(calls);
        ASSERT_FALSE(all.empty());
        // A later commit of the same DSP id overwrites an earlier one, so `last` holds each id's
        // final value for the pass.
        std::map<uint32_t, std::vector<int32_t>> last;
        for (const auto& records : all) {
            for (const auto& r : records) last[r.dspId] = r.values;
        }
        EXPECT_EQ(last[dspIdOf("xvle")], row.xvle);
        EXPECT_EQ(last[dspIdOf("geon")], row.geon);
        EXPECT_EQ(last[dspIdOf("ieon")], row.ieon);
    }
}

TEST_F(HelmsicVendorParamTest, SystemGainFollowsTheServiceOnTheSpeaker) {
    ASSERT_NO_FATAL_FAILURE(openOnSpeaker());
    // With "KORO" at 1 on the speaker the pass commits 'vol' as 64. An unchanged second pass
    // commits no 'vol', and "KORO" at 0 commits 0.
    qvs::setValue(qvs::valueId("KORO"), 1);
    qvs::setValue(qvs::valueId("VCCP"), 1);
    int from = gefchain_call_count();
    ASSERT_TRUE(qvs::announceParamUpdate().completed);
    EXPECT_EQ(firstCommitted(gefCalls(from), "vol"), std::vector<int32_t>{64});

    // Unchanged: no second gain write.
    from = gefchain_call_count();
    ASSERT_TRUE(qvs::announceParamUpdate().completed);
    EXPECT_EQ(firstCommitted(gefCalls(from), "vol"), std::nullopt);

    qvs::setValue(qvs::valueId("KORO"), 0);
    from = gefchain_call_count();
    ASSERT_TRUE(qvs::announceParamUpdate().completed);
    EXPECT_EQ(firstCommitted(gefCalls(from), "vol"), std::vector<int32_t>{0});
}

TEST_F(HelmsicVendorParamTest, AudioFlagsSentBeforeTheServiceIsConnectedApplyOnceItIs) {
    vexal::korparamstorage_control::setContentProcCodes({code("geon")});
    qvs::setStoredParams(storedSets({{kGlobalSet, "geon", {1}}, {kGlobalSet, "ieon", {4}}}), {});
    // open() without a device, so the flags set next arrive while clientCount is still 0.
    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(setVendor(*mEffect, 21, words({0x4000})).isOk());
    EXPECT_EQ(qvs::clientCount(), 0u);

    const int from = gefchain_call_count();
    // Choosing the speaker connects and applies the stored sets with the earlier 0x4000 in force.
    // 'geon', a content-processing code, goes out as 0, and 'ieon' is not committed by this
    // change.
    ASSERT_TRUE(setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER)).isOk());
    const auto calls = gefCalls(from);
    EXPECT_EQ(firstCommitted(calls, "geon"), std::vector<int32_t>{0});
    EXPECT_EQ(firstCommitted(calls, "ieon"), std::nullopt);  // not a content-processing code

    // Back on: the stored values again.
    const int later = gefchain_call_count();
    // Clearing the flags commits both stored values again, including 'ieon', which the switch-off
    // left alone.
    ASSERT_TRUE(setVendor(*mEffect, 21, words({0})).isOk());
    EXPECT_EQ(firstCommitted(gefCalls(later), "geon"), std::vector<int32_t>{1});
    EXPECT_EQ(firstCommitted(gefCalls(later), "ieon"), std::vector<int32_t>{4});
}

TEST_F(HelmsicVendorParamTest, BinauralContentFollowsFlagsServiceInputAndDevice) {
    const auto wired =
        device(AudioDeviceType::OUT_HEADPHONE, AudioDeviceDescription::CONNECTION_ANALOG);
    struct Row {
        const char* name;
        int32_t flags;
        bool serviceAllowsContentProc;
        int32_t inputMask;
        AudioDeviceDescription output;
        int32_t binaural;
    };
    // The flag 0x4000 gives binaural only with stereo input (mask 0x3) on the wired or USB output,
    // not on the speaker. With no flag, the outcome follows the service: it is binaural only when
    // the service disallows content processing. The flag 0x8000 is never binaural.
    const Row rows[] = {
        {"flag 0x4000, stereo, wired", 0x4000, true, 0x3, wired, 1},
        {"flag 0x4000, service disallows", 0x4000, false, 0x3, wired, 1},
        {"no flag, service allows", 0, true, 0x3, wired, 0},
        {"no flag, service disallows", 0, false, 0x3, wired, 1},
        {"flag 0x8000 never", 0x8000, false, 0x3, wired, 0},
        {"mono input", 0x4000, true, 0x1, wired, 0},
        {"speaker", 0x4000, true, 0x3, device(AudioDeviceType::OUT_SPEAKER), 0},
        {"usb", 0x4000, true, 0x3,
         device(AudioDeviceType::OUT_DEVICE, AudioDeviceDescription::CONNECTION_USB), 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh instance: the flag is sent when it changes from its initial 0.
        ASSERT_NO_FATAL_FAILURE(restart());
        ASSERT_NO_FATAL_FAILURE(open(common(row.inputMask)));
        ASSERT_TRUE(setDevice(*mEffect, row.output).isOk());
        // The service's refusal is delivered by an update pass before the flags are set, so the
        // flag change is judged with it in force.
        if (!row.serviceAllowsContentProc) {
            qvs::setValue(qvs::valueId("VCCP"), 1);
            ASSERT_TRUE(qvs::announceParamUpdate().completed);
        }
        platform::ScopedLogCapture logs;
        ASSERT_TRUE(setVendor(*mEffect, 21, words({row.flags})).isOk());
        const auto sent = sendsOf(gefCalls(), 514);
        // No send of 514 means the flag stayed at its initial 0.
        const int32_t last = sent.empty() ? 0 : sent.back().values.at(0);
        EXPECT_EQ(last, row.binaural);
        // A change of the flags re-evaluates the content, and a binaural verdict is logged.
        if (row.flags != 0) {
            EXPECT_EQ(logs.contains("AHAL_VxlKorEffectContext",
                                    "updateInputFormat() content is binaural"),
                      row.binaural == 1);
        }
    }
}

// The statement runs in a separate process: open, connect by choosing the speaker, then kill the
// service. The child must exit with code 1 and print the given message.
TEST_F(HelmsicVendorParamTest, ServiceDeathEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            open();
            setDevice(*mEffect, device(AudioDeviceType::OUT_SPEAKER));
            qvs::killService();
        },
        testing::ExitedWithCode(1), "Qvs service died, try to reconnect later !");
}

}  // namespace
}  // namespace helmsic_test
