// Caches, commits, payload layouts, reads and device switches, through the driver's public
// operations, checked against what the stand-in libobtgefar.so recorded.
#include <algorithm>
#include <cstring>
#include <functional>

#include "DriverTestSupport.h"

namespace driver_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// DSP ids the driver sends for 'vol', 'preg' and 'deon'; each appears as the second word of its
// commit record.
constexpr uint32_t kVolId = 0x1072A;
constexpr uint32_t kPregId = 0x10728;
constexpr uint32_t kDeonId = 0x10738;

// Adds helpers that check a whole list delivery against listSend() and listStored(), the expected
// word layouts built from the given records.
class CommitTest : public DriverFixture {
  protected:
    // Makes device the current output device (its class needs a cache first).
    void makeCurrent(audio_devices_t device) {
        // setDevice switches only when the class already has a cache and a device is connected
        // (see DeviceSwitch), so the assertion catches a test that skipped either.
        mDriver->setDevice(device);
        ASSERT_EQ(mDriver->currentDevice(), device);
        // Marking after the switch keeps the switch's own deliveries out of the calls the test
        // checks next.
        mark();
    }

    // Checks one delivery of a parameter list: three sends (stream types 4, 3, 0) and one store
    // (stream type 0), all with the flag set and the connected devices.
    void expectListDelivery(const std::vector<RecordedCall>& calls, size_t first,
                            const std::vector<std::vector<uint32_t>>& records) {
        // Four calls from first are needed, the three sends and the store; a shorter record fails
        // here rather than indexing past the end.
        ASSERT_GE(calls.size(), first + 4);
        const uint32_t streamTypes[] = {4, 3, 0};
        for (size_t i = 0; i < 3; ++i) {
            const RecordedCall& send = calls[first + i];
            EXPECT_EQ(send.function, "gef_set_ar_param");
            EXPECT_EQ(send.streamType, streamTypes[i]);
            EXPECT_TRUE(send.flag);
            EXPECT_EQ(send.sampleRate, 0u);
            EXPECT_EQ(send.devices, connectedDevices());
            // All three sends carry the same send-form words; only the store uses the persisted
            // form, whose header is one word longer.
            EXPECT_THAT(send.words(), ElementsAreArray(listSend(records)));
        }
        const RecordedCall& store = calls[first + 3];
        EXPECT_EQ(store.function, "gef_store_ar_cacheparam");
        EXPECT_EQ(store.streamType, 0u);
        EXPECT_TRUE(store.flag);
        EXPECT_THAT(store.words(), ElementsAreArray(listStored(records)));
    }

    // The expected devices come from the driver base's own list, so the check follows whatever
    // setConnectedDevices last gave.
    static std::vector<AudioDevice> connectedDevices() {
        return vexal::DspDriver::connectedDevices();
    }
};

TEST_F(CommitTest, OneValueGivesTheListLayoutByteForByte) {
    set(kGlobal, "vol", {5});
    ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
    const auto calls = newCalls();
    ASSERT_EQ(calls.size(), 4u);
    // 16 record bytes (12-byte record header plus one value) give a first word of 16 + 16 = 32 and
    // a sub-parameter length of 16 + 4 = 20 with sub-id 0; the u16 length 4 and u16 zero read as
    // the one word 4.
    EXPECT_THAT(calls[0].words(), ElementsAre(32, 0, 0x0C000033, 20, 0, 0x100108DB, kVolId, 4, 5));
    EXPECT_EQ(calls[0].payload.size(), 36u);
    // The persisted header gains a zero word before the length, so the first word becomes 16 + 20
    // = 36 and the payload 20 + 4 + 16 = 40 bytes.
    EXPECT_THAT(calls[3].words(),
                ElementsAre(36, 0, 0x0C000033, 0, 20, 0, 0x100108DB, kVolId, 4, 5));
    EXPECT_EQ(calls[3].payload.size(), 40u);
    expectListDelivery(calls, 0, {record(kVolId, {5})});
}

// One ordering case: values are set in the listed order and the records must come out in ascending
// code order.
struct SetCase {
    const char* name;
    std::vector<std::pair<const char*, std::vector<int>>> values;  // in the order they are set
    std::vector<std::vector<uint32_t>> records;                    // in the order they are sent
};

class CommitOrderTest : public CommitTest, public ::testing::WithParamInterface<SetCase> {};

// Records follow the codes as int32 ('vol' 0x006C6F76 < 'preg' 0x67657270 < 'deon'
// 0x6E6F6564), whatever order they were set in; a later set replaces the earlier values.
TEST_P(CommitOrderTest, RecordsGoInAscendingCodeOrder) {
    // A repeated code overwrites its cached entry, so only its last values are expected.
    for (const auto& [text, values] : GetParam().values) set(kGlobal, text, values);
    ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
    expectListDelivery(newCalls(), 0, GetParam().records);
}

// In Replaced, 'preg' set to three values and then one sends a single one-value record, so a later
// set can shrink the count; NegativeAndLarge checks that values pass as raw two's-complement
// words.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, CommitOrderTest,
    ::testing::Values(SetCase{"ThreeCodes",
                              {{"deon", {1}}, {"preg", {-3, 7}}, {"vol", {100}}},
                              {record(kVolId, {100}), record(kPregId, {-3, 7}),
                               record(kDeonId, {1})}},
                      SetCase{"Replaced",
                              {{"preg", {1, 2, 3}}, {"deon", {0}}, {"preg", {9}}},
                              {record(kPregId, {9}), record(kDeonId, {0})}},
                      SetCase{"NegativeAndLarge",
                              {{"vol", {INT32_MIN, -1, INT32_MAX}}},
                              {record(kVolId, {INT32_MIN, -1, INT32_MAX})}}),
    [](const auto& info) { return std::string(info.param.name); });

// A changed-commit sends only entries modified since the set's last commit; a commit of all sends
// the whole cache whatever its state.
TEST_F(CommitTest, ChangedOnlySendsTheModifiedEntriesAllSendsEvery) {
    set(kGlobal, "vol", {1});
    set(kGlobal, "preg", {2});
    ASSERT_EQ(mDriver->commitChangedParams(kGlobal), 0);
    expectListDelivery(newCalls(), 0, {record(kVolId, {1}), record(kPregId, {2})});

    // A second changed-commit with nothing set in between makes no library call at all, not even
    // an empty list.
    ASSERT_EQ(mDriver->commitChangedParams(kGlobal), 0);
    EXPECT_TRUE(newCalls().empty()) << "nothing changed since";

    set(kGlobal, "preg", {3});
    ASSERT_EQ(mDriver->commitChangedParams(kGlobal), 0);
    // Only the re-set 'preg' goes; 'vol' was delivered before and is unchanged.
    expectListDelivery(newCalls(), 0, {record(kPregId, {3})});

    ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
    // Commit all includes 'vol' again and carries the latest 'preg' value, 3.
    expectListDelivery(newCalls(), 0, {record(kVolId, {1}), record(kPregId, {3})});
}

// Every send is scripted to fail with -7 and the one store with -5: the commit still makes all
// four calls and returns the store's result.
TEST_F(CommitTest, TheStoreResultIsTheCommitResultTheSendsAreNotExamined) {
    set(kGlobal, "vol", {1});
    gefchain_script_result("gef_set_ar_param", -7);
    const int storeFails[] = {-5};
    gefchain_script_next_results("gef_store_ar_cacheparam", storeFails, 1);
    EXPECT_EQ(mDriver->commitAllParams(kGlobal), -5);
    EXPECT_EQ(newCalls().size(), 4u);
}

TEST_F(CommitTest, GlobalSetIsFollowedByTheCurrentClassSet) {
    set(kSpeaker, "vol", {50});
    set(kSpeaker, "deon", {1});
    set(kGlobal, "preg", {7});
    makeCurrent(kSpeaker);
    mDriver->commitAllParams(kGlobal);
    // Discards the calls made so far so the count below covers only the changed-commit.
    newCalls();

    // A global value that the speaker set also holds marks the speaker's entry: it is sent
    // again after the global one, so the device's own value is the last to reach the DSP.
    set(kGlobal, "vol", {10});
    // Changing global 'vol' delivers the global list, then a speaker list with only the speaker's
    // 'vol'; 'deon', unchanged and not global, is not re-sent, so 8 calls in all.
    ASSERT_EQ(mDriver->commitChangedParams(kGlobal), 0);
    const auto calls = newCalls();
    ASSERT_EQ(calls.size(), 8u);
    expectListDelivery(calls, 0, {record(kVolId, {10})});
    expectListDelivery(calls, 4, {record(kVolId, {50})});
}

TEST_F(CommitTest, CommitsTheCurrentDevicesClassAlsoWhenTheDeviceIsALegacyOne) {
    set(kWired, "vol", {8});
    set(kGlobal, "vol", {1});
    mDriver->setConnectedDevices({headsetDevice()});
    // A device event rather than setDevice makes 0x4 current; a changed-commit of kWired then
    // delivers because that device is current.
    fire(activeEvent({headsetDevice()}));
    ASSERT_EQ(mDriver->currentDevice(), 0x4u) << "the event leaves the legacy device";
    mark();
    set(kWired, "vol", {9});
    ASSERT_EQ(mDriver->commitChangedParams(kWired), 0);
    expectListDelivery(newCalls(), 0, {record(kVolId, {9})});
}

TEST_F(CommitTest, BeforeAnyDeviceTheGlobalSetIsNotFollowedByTheOffSet) {
    mDriver->setPreferredOffType(vexal::KexOffType::PARAMETERIZED_OFF);  // ignored: disabled
    set(kOff, "vol", {0});
    set(kGlobal, "vol", {5});
    // Before any device is set, currentDevice() reports kGlobal itself, so the global commit is
    // followed by no class list and the cached off set is not sent: four calls in all.
    ASSERT_EQ(mDriver->currentDevice(), kGlobal);
    ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
    const auto calls = newCalls();
    ASSERT_EQ(calls.size(), 4u);
    expectListDelivery(calls, 0, {record(kVolId, {5})});
}

// Commits that skip delivery return 0 and make no library call; only a missing global cache is an
// error, -19.
TEST_F(CommitTest, CommitsThatSendNothing) {
    set(kWired, "vol", {1});
    set(kOff, "vol", {0});
    EXPECT_EQ(mDriver->commitAllParams(kWired), 0) << "neither current nor global nor off";
    EXPECT_EQ(mDriver->commitAllParams(kOff), 0) << "the off set needs parameterized off";
    EXPECT_EQ(mDriver->commitAllParams(kGlobal), -19) << "no global cache";
    EXPECT_TRUE(newCalls().empty());

    set(kGlobal, "vol", {1});
    mDriver->setConnectedDevices({});
    // With the device list emptied the global commit still succeeds but sends nothing.
    EXPECT_EQ(mDriver->commitAllParams(kGlobal), 0) << "no connected device";
    EXPECT_TRUE(newCalls().empty());
}

TEST_F(CommitTest, ASetLargerThanOnePayloadGoesAsSeveralWholeLists) {
    // Five parameters of the longest accepted length: each record alone nearly fills a payload.
    const char* codes[] = {"vol", "preg", "pstg", "xvle", "deon"};
    // 1603 is kMaxRecordValues: a record of 12 + 4 * 1603 = 6424 bytes stores as 24 + 6424 = 6448
    // bytes, a full buffer, so no two such records share a list.
    std::vector<int> values(1603);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i);
    for (const char* text : codes) set(kGlobal, text, values);
    std::vector<int> tooLong(1604, 1);
    // 1604 values exceed the longest record a list can carry, so setParam refuses with -22 and the
    // commit below sees only the five.
    EXPECT_EQ(mDriver->setParam(kGlobal, code("dea"), tooLong.data(), 1604), -22);

    ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
    const auto calls = newCalls();
    // Five single-record lists, each three sends and one store.
    ASSERT_EQ(calls.size(), 5u * 4u);
    std::vector<uint32_t> ids;
    for (const RecordedCall& call : calls) {
        ASSERT_LE(call.payload.size(), 6448u);
        if (call.function != "gef_store_ar_cacheparam") continue;
        const auto words = call.words();
        // 6448 / 4 = 1612 words: six persisted header words, three record words and 1603 values.
        ASSERT_EQ(words.size(), 6u + 3u + 1603u);
        // The persisted first word is the record bytes plus 20, which is the payload size minus 4.
        EXPECT_EQ(words[0], call.payload.size() - 4);
        EXPECT_EQ(words[6], 0x100108DBu);
        EXPECT_EQ(words[8], 4u * 1603u);
        // The values were 0 to 1602, so the last word is 1602.
        EXPECT_EQ(words.back(), 1602u);
        ids.push_back(words[7]);
    }
    // 'vol' < 'xvle' < 'preg' < 'pstg' < 'deon' as int32.
    EXPECT_THAT(ids, ElementsAre(kVolId, 0x1073Cu, kPregId, 0x10729u, kDeonId));
}

// A list goes whole while its stored form, whose header is four bytes longer than the sent
// one, still fits the buffer: records of 6424 bytes in all store as exactly 6448 bytes; four
// bytes more split the set.
TEST_F(CommitTest, AListIsSplitWhenItsStoredFormWouldNotFit) {
    struct Case {
        int volCount;  // a 'vol' record of 12 + 4 * volCount bytes, then 'preg' of 16 bytes
        size_t lists;
    } cases[] = {{1599, 1}, {1600, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volCount);
        // Both cases set the same global codes, so the second case replaces the first's 'vol'
        // rather than adding to it.
        const std::vector<int> vol(c.volCount, 3);
        set(kGlobal, "vol", vol);
        set(kGlobal, "preg", {7});
        ASSERT_EQ(mDriver->commitAllParams(kGlobal), 0);
        const auto calls = newCalls();
        ASSERT_EQ(calls.size(), 4 * c.lists);
        if (c.lists == 1) {
            expectListDelivery(calls, 0, {record(kVolId, vol), record(kPregId, {7})});
            EXPECT_EQ(calls[3].payload.size(), 6448u);
        } else {
            expectListDelivery(calls, 0, {record(kVolId, vol)});
            expectListDelivery(calls, 4, {record(kPregId, {7})});
        }
    }
}

// Refusal codes: -2 for an unknown code or one without a DSP id, -22 for a null pointer or a zero
// or negative count; bypass classes return 0 and cache nothing.
TEST_F(CommitTest, SetParamRefusals) {
    const int one[] = {1};
    struct Case {
        audio_devices_t device;
        int code;
        const int* values;
        int count;
        int result;
    } cases[] = {
        {0x400, code("vol"), one, 1, 0},  // bypass classes: accepted, not stored
        {0x8000, code("vol"), one, 1, 0},        {0x8400, code("vol"), one, 1, 0},
        {kGlobal, code("ver"), one, 1, -2},  // known, but without a DSP id
        {kGlobal, code("vnbs"), one, 1, -2},     {kGlobal, code("zzzz"), one, 1, -2},
        {kGlobal, code("vol"), nullptr, 1, -22}, {kGlobal, code("vol"), one, 0, -22},
        {kGlobal, code("vol"), one, -1, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.device << " " << c.code << " " << c.count);
        EXPECT_EQ(mDriver->setParam(c.device, c.code, c.values, c.count), c.result);
    }
    // Nothing was cached: a global commit finds no cache.
    EXPECT_EQ(mDriver->commitAllParams(kGlobal), -19);
    // A bypass class has no cache either: its read goes to the DSP.
    int value = 0;
    int count = 1;
    // The read returns 0 after exactly one DSP read, showing the bypass class kept no cache to
    // answer from.
    EXPECT_EQ(mDriver->getParam(0x400, code("vol"), &value, &count), 0);
    EXPECT_EQ(only(newCalls(), "gef_get_ar_param").size(), 1u);
}

// The version read is answered without any library call; room for 4 values is accepted and room
// for 3 is refused with -22.
TEST_F(CommitTest, VersionRead) {
    int values[8] = {};
    int count = 4;
    ASSERT_EQ(mDriver->getParam(kGlobal, code("ver"), values, &count), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(values), "ROZAZI v2.2.0");
    EXPECT_EQ(count, 4);
    count = 3;
    EXPECT_EQ(mDriver->getParam(kGlobal, code("ver"), values, &count), -22);
    EXPECT_TRUE(newCalls().empty());
}

TEST_F(CommitTest, ReadsComeFromTheCacheOrTheDsp) {
    set(kSpeaker, "preg", {4, 5});
    int values[4] = {-1, -1, -1, -1};
    int count = 4;
    // A cached read copies the cached values into the room given and leaves the rest of the buffer
    // and the count untouched.
    ASSERT_EQ(mDriver->getParam(kSpeaker, code("preg"), values, &count), 0);
    EXPECT_THAT(values, ElementsAre(4, 5, -1, -1));
    EXPECT_EQ(count, 4) << "the room is not changed";
    // An unknown code gives -2, still without a DSP read.
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("zzzz"), values, &count), -2);
    EXPECT_TRUE(newCalls().empty()) << "cached values need no DSP read";

    // Not cached: read from the DSP, with the scripted answer.
    const int32_t answer[] = {11, 12};
    gefchain_script_read_value(kVolId, answer, sizeof(answer));
    // With room 3 the read payload holds three zeroed values, 12 bytes: first word 12 + 16 = 28,
    // length 12 + 4 = 16, sub-id kVolId.
    count = 3;
    ASSERT_EQ(mDriver->getParam(kSpeaker, code("vol"), values, &count), 0);
    // The two answered values are copied, the third slot within the room is zero and the fourth,
    // outside it, keeps -1.
    EXPECT_THAT(values, ElementsAre(11, 12, 0, -1));
    auto calls = newCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, "gef_get_ar_param");
    EXPECT_THAT(calls[0].words(), ElementsAre(28, 0, 0x0C000033, 16, kVolId, 0, 0, 0));
    EXPECT_EQ(calls[0].streamType, 16u) << "no device event yet";
    EXPECT_TRUE(calls[0].flag);
    EXPECT_EQ(calls[0].devices.size(), 1u);

    // A failed read writes nothing and is the result.
    const int fails[] = {-5};
    gefchain_script_next_results("gef_get_ar_param", fails, 1);
    values[0] = -1;
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), values, &count), -5);
    EXPECT_EQ(values[0], -1);

    // Not cached while no device is connected: nothing written, no read.
    mDriver->setConnectedDevices({});
    newCalls();
    // With no device connected an uncached read returns 0 and leaves values alone.
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), values, &count), 0);
    EXPECT_EQ(values[0], -1);
    EXPECT_TRUE(newCalls().empty());
}

TEST_F(CommitTest, ReadRefusals) {
    int values[2] = {};
    int count = 1;
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), nullptr, &count), -22);
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), values, nullptr), -22);
    count = -1;
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), values, &count), -22);
    // 1608 is one over kMaxReadValues, (6448 - 20) / 4 = 1607, so the read is refused before any
    // call.
    std::vector<int> big(1608);
    count = 1608;  // more than one read payload carries
    EXPECT_EQ(mDriver->getParam(kSpeaker, code("vol"), big.data(), &count), -22);
    EXPECT_TRUE(newCalls().empty());
}

TEST_F(CommitTest, DeviceSwitch) {
    set(kGlobal, "vol", {1});
    mDriver->setConnectedDevices({});
    // setDevice returns 0 even when it does not switch, so each step checks currentDevice()
    // instead.
    EXPECT_EQ(mDriver->setDevice(kSpeaker), 0);
    EXPECT_EQ(mDriver->currentDevice(), kGlobal) << "no connected device yet";
    mDriver->setConnectedDevices({speakerDevice()});

    // No cache for the class: the current device stays.
    EXPECT_EQ(mDriver->setDevice(kSpeaker), 0);
    EXPECT_EQ(mDriver->currentDevice(), kGlobal);
    EXPECT_EQ(mDriver->setDevice(0x400), 0) << "a bypass class is ignored";
    EXPECT_EQ(mDriver->setDevice(0), 0);
    EXPECT_TRUE(newCalls().empty());

    // Once the class has a cache the same request switches: global set, the class's set, then
    // the enable value, stored.
    set(kSpeaker, "preg", {2});
    ASSERT_EQ(mDriver->setDevice(kSpeaker), 0);
    EXPECT_EQ(mDriver->currentDevice(), kSpeaker);
    const auto calls = newCalls();
    // 12 calls: global list (4), speaker list (4), then the enable sub-parameter sent three times
    // and stored once.
    ASSERT_EQ(calls.size(), 12u);
    expectListDelivery(calls, 0, {record(kVolId, {1})});
    expectListDelivery(calls, 4, {record(kPregId, {2})});
    for (size_t i = 8; i < 11; ++i) {
        EXPECT_THAT(calls[i].words(), ElementsAreArray(singleSend(kEnableSubParam, 0)));
        EXPECT_TRUE(calls[i].flag);
    }
    // Send form of one 4-byte value is 20 + 4 = 24 bytes; the stored form adds a header word, 28
    // bytes.
    EXPECT_EQ(calls[8].payload.size(), 24u);
    EXPECT_EQ(calls[11].function, "gef_store_ar_cacheparam");
    // Unlike the list stores, the enable store goes with stream type 3.
    EXPECT_EQ(calls[11].streamType, 3u);
    EXPECT_EQ(calls[11].payload.size(), 28u);
    EXPECT_THAT(calls[11].words(), ElementsAreArray(singleStored(kEnableSubParam, 0)));

    EXPECT_EQ(mDriver->setDevice(kSpeaker), 0) << "already current";
    EXPECT_TRUE(newCalls().empty());
}

TEST_F(CommitTest, HeadTrackingValuesAreSentNotStored) {
    const int32_t on = 1;
    // setHTParam takes a byte length; its value goes in the send form on stream types 4, 3 and 0
    // with the flag cleared, and is never stored.
    ASSERT_EQ(mDriver->setHTParam(512, &on, 4), 0);
    auto calls = newCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const RecordedCall& call : calls) {
        EXPECT_EQ(call.function, "gef_set_ar_param");
        EXPECT_FALSE(call.flag);
        EXPECT_THAT(call.words(), ElementsAreArray(singleSend(512, 1)));
    }
    EXPECT_EQ(calls[0].streamType, 4u);
    EXPECT_EQ(calls[1].streamType, 3u);
    EXPECT_EQ(calls[2].streamType, 0u);

    const int32_t orientation[] = {128, -256, 384};
    ASSERT_EQ(mDriver->setHTParam(513, orientation, sizeof(orientation)), 0);
    calls = newCalls();
    ASSERT_EQ(calls.size(), 3u);
    // 12 bytes of orientation: first word 12 + 16 = 28, length 12 + 4 = 16, then sub-id 513 and
    // the three values.
    EXPECT_THAT(calls[0].words(),
                ElementsAre(28, 0, 0x0C000033, 16, 513, 128, static_cast<uint32_t>(-256), 384));

    // 515 returns 0 yet sends nothing; a null value and a length of 2 bytes are refused with -22.
    EXPECT_EQ(mDriver->setHTParam(515, &on, 4), 0);
    EXPECT_EQ(mDriver->setHTParam(512, nullptr, 4), -22);
    EXPECT_EQ(mDriver->setHTParam(514, &on, 2), -22);
    EXPECT_TRUE(newCalls().empty());
}

// A persisted value goes only when its stored form, whose header is four bytes longer than the
// sent one, fits the buffer as well: 6424 bytes are sent and stored whole as exactly 6448
// bytes; one byte more is refused before anything reaches the library.
TEST_F(CommitTest, APersistedValueGoesOnlyWhenItsStoredFormFits) {
    constexpr uint32_t kSubId = 0x08001030;
    gefchain_script_result("gef_store_ar_cacheparam", 7);  // tells the store's answer apart
    struct Case {
        unsigned length;
        int result;
    } cases[] = {{6424, 7}, {6425, -22}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::vector<uint8_t> value(c.length);
        // A position-dependent byte pattern, so a shift or cut of the stored value shows in the
        // comparison.
        for (size_t i = 0; i < value.size(); ++i) value[i] = static_cast<uint8_t>(i * 7 + 1);
        EXPECT_EQ(mDriver->setSingleArParam(kSubId, value.data(), c.length, true), c.result);
        const auto calls = newCalls();
        if (c.result < 0) {
            // On refusal the test lists every call that did get through, so a failure shows what
            // was sent.
            std::string reached;
            for (const RecordedCall& call : calls) {
                reached +=
                    call.function + " of " + std::to_string(call.payload.size()) + " bytes; ";
            }
            EXPECT_TRUE(calls.empty()) << "reached the library: " << reached;
            continue;
        }
        ASSERT_EQ(calls.size(), 4u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(calls[i].function, "gef_set_ar_param");
            // Sends use the 20-byte single header, so they stay within the buffer while the store
            // fills it.
            EXPECT_EQ(calls[i].payload.size(), c.length + 20);
        }
        const RecordedCall& store = calls[3];
        EXPECT_EQ(store.function, "gef_store_ar_cacheparam");
        ASSERT_EQ(store.payload.size(), 6448u);
        const std::vector<uint32_t> words = store.words();
        // Persisted header: length + 20, zero, module tag, the extra zero word, length + 4 and
        // sub-id; the value then starts at byte 24.
        EXPECT_THAT(std::vector<uint32_t>(words.begin(), words.begin() + 6),
                    ElementsAre(c.length + 20, 0, 0x0C000033, 0, c.length + 4, kSubId));
        EXPECT_TRUE(std::equal(value.begin(), value.end(), store.payload.begin() + 24))
            << "the stored value differs from the one given";
    }
}

TEST_F(CommitTest, UseBeforeInitEndsTheProcess) {
    // The threadsafe style runs each death case in a freshly started child process, so each case's
    // uninitialised driver aborts apart from the fixture's driver.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int one = 1;
    int count = 1;
    int value = 0;
    struct Case {
        const char* message;
        std::function<void(vexal::OdspDriver&)> call;
    } cases[] = {
        {"setParam\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.setParam(kGlobal, code("vol"), &one, 1); }},
        {"getParam\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.getParam(kGlobal, code("vol"), &value, &count); }},
        {"setEnabled\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.setEnabled(true); }},
        {"setHTParam\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.setHTParam(512, &one, 4); }},
        {"commitChangedParams\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.commitChangedParams(kGlobal); }},
        {"commitAllParams\\(\\) called without init\\(\\)",
         [&](vexal::OdspDriver& d) { d.commitAllParams(kGlobal); }},
    };
    // Each listed public operation must abort the process with a message naming itself when init()
    // was never called.
    for (const Case& c : cases) {
        EXPECT_DEATH(
            {
                vexal::OdspDriver uninitialised;
                c.call(uninitialised);
            },
            c.message);
    }
}

}  // namespace
}  // namespace driver_test
