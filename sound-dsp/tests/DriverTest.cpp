// Parameter sets and gets, payloads on the way to the DSP, persistence, device switches and events.
#include <android-base/properties.h>
#include <cutils/properties.h>
#include <dirent.h>
#include <platform/DeviceRoot.h>
#include <platform/LogCapture.h>
#include <platform/PropertyStore.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "SorvellaTestSupport.h"

namespace sorvella_test {
namespace {

constexpr uint32_t kKv = 1;  // marks a key-value row below

uint32_t floatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

std::string property(const char* key) {
    return android::base::GetProperty(key, "");
}

// The sends of one set: four live sets, then two stores.
void expectSendSequence(const std::vector<Call>& calls, size_t first, uint32_t device,
                        const std::vector<uint32_t>& setWords,
                        const std::vector<uint32_t>& storeWords) {
    ASSERT_GE(calls.size(), first + kCallsPerSend);
    const uint32_t setStreams[4] = {0x40000, 8, 16, 1};
    for (int i = 0; i < 4; ++i) {
        const Call& call = calls[first + i];
        EXPECT_EQ("gef_set_ar_param", call.function);
        EXPECT_EQ(setStreams[i], call.infoWord(0));
        EXPECT_EQ(device, call.infoWord(1));
        EXPECT_EQ(48000u, call.infoWord(2));
        EXPECT_EQ(1u, call.infoWord(3));  // flag byte 1, then three zero bytes
        EXPECT_EQ(setWords, call.words());
    }
    const uint32_t storeStreams[2] = {1, 0x40000};
    for (int i = 0; i < 2; ++i) {
        const Call& call = calls[first + 4 + i];
        EXPECT_EQ("gef_store_ar_cacheparam", call.function);
        EXPECT_EQ(storeStreams[i], call.infoWord(0));
        EXPECT_EQ(device, call.infoWord(1));
        EXPECT_EQ(0u, call.infoWord(2));
        EXPECT_EQ(1u, call.infoWord(3));
        EXPECT_EQ(storeWords, call.words());
    }
}

TEST_F(SorvellaTest, StartRegistersRestoresAndPushesTheEnableState) {
    effect_handle_t handle = create();
    ASSERT_NE(nullptr, handle);
    std::vector<Call> calls = callsFrom(0);
    ASSERT_EQ(static_cast<size_t>(kCallsAtCreate), calls.size());
    EXPECT_EQ("gef_register_session", calls[0].function);
    EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&kImplUuid),
                                   reinterpret_cast<const uint8_t*>(&kImplUuid) + 16),
              calls[0].payload);
    EXPECT_EQ("gef_query_version", calls[1].function);
    EXPECT_EQ("gef_register_callback", calls[2].function);
    EXPECT_EQ("gef_enable_effect", calls[3].function);
    expectSendSequence(calls, 4, 0, {28, 1, 0x0C000001, 16, 1, 0, 0x10000, 1},
                       {24, 0, 0x0C000001, 0, 8, 0x1000A103, 1});
    for (const Call& call : calls) {
        if (call.function != "gef_query_version") {
            EXPECT_EQ(calls[0].session, call.session);
        }
    }
    // No stored settings: the scenario reads automatic, every other value 0, enabled.
    EXPECT_EQ("true", property("persist.vendor.audio.auto.scenario"));
    EXPECT_EQ("false", property("persist.vendor.audio.divorir.disable"));
    EXPECT_EQ(4, command(handle, EFFECT_CMD_GET_PARAM, getRecord(15), 20).word(4));
    // Stored driver type 0 is external type 1.
    EXPECT_EQ(1, command(handle, EFFECT_CMD_GET_PARAM, getRecord(1), 20).word(4));
}

TEST_F(SorvellaTest, IntegerIdsSetGetAndSendTheirPayloads) {
    effect_handle_t handle = create();
    struct Row {
        int32_t id;
        int32_t value;
        uint32_t kind;  // kKv, or 0 for a custom payload
        uint32_t tag, key, paramId;
        int32_t sent;       // value that reaches the DSP
        int32_t getAnswer;  // get of the same id; INT32_MIN: no answer
        const char* key_;
    } rows[] = {
        {16, 3, kKv, 0x0C000005, 0x50000, 0x1000A111, 3, INT32_MIN,
         "persist.vendor.audio.surround.level"},
        {17, 2, kKv, 0x0C000006, 0x60000, 0x1000A112, 2, INT32_MIN,
         "persist.vendor.audio.vocal.level"},
        {15, 2, kKv, 0x0C000003, 0x30000, 0x1000A109, 2, 2,
         "persist.vendor.audio.divorir.scenario"},
        {4, 1, kKv, 0x0C00000C, 0xC0000, 0x1000A108, 1, 1,
         "persist.vendor.audio.sfx.hd.music.state"},
        {9, 1, kKv, 0x0C000011, 0x110000, 0x1000A121, 1, 1,
         "persist.vendor.audio.ears.compensation.state"},
        {14, 7, kKv, 0x0C000010, 0x100000, 0x1000A120, 7, 7,
         "persist.vendor.audio.ears.compensation.example"},
        {20, 1, kKv, 0x0C000036, 0x240000, 0x1000AD03, 1, INT32_MIN,
         "persist.vendor.audio.3dsurround.enable"},
        {24, 1, kKv, 0x0C000034, 0x220000, 0x1000A125, 1, INT32_MIN,
         "persist.vendor.audio.rivov.id.state"},
        {26, 1, kKv, 0x0C000037, 0x260000, 0x1000A128, 1, INT32_MIN,
         "persist.vendor.audio.earcanalscan.state"},
        // Headset type: external 7 is driver type 4, sent as a custom payload.
        {1, 7, 0, 0x0C00002D, 0x1E0000, 0x1000A104, 4, 7, "persist.vendor.audio.sfx.hd.type"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const int mark = gefrec_call_count();
        setInt(handle, row.id, row.value);
        waitCalls(mark + kCallsPerSend);
        std::vector<Call> calls = callsFrom(mark);
        const uint32_t sent = static_cast<uint32_t>(row.sent);
        if (row.kind == kKv) {
            expectSendSequence(calls, 0, 0, {28, 1, row.tag, 16, 1, 0, row.key, sent},
                               {24, 0, row.tag, 0, 8, row.paramId, sent});
        } else {
            expectSendSequence(calls, 0, 0, {20, 0, row.tag, 8, row.paramId, sent},
                               {24, 0, row.tag, 0, 8, row.paramId, sent});
        }
        EXPECT_EQ(std::to_string(row.sent), property(row.key_));
        if (row.getAnswer != INT32_MIN) {
            Reply reply = command(handle, EFFECT_CMD_GET_PARAM, getRecord(row.id), 20);
            EXPECT_EQ(0, reply.result);
            EXPECT_EQ(20u, reply.size);
            EXPECT_EQ(0, reply.word(0));
            EXPECT_EQ(4, reply.word(2));
            EXPECT_EQ(row.getAnswer, reply.word(4));
        }
    }
    // The same value again is dropped on the looper: the next send is the barrier's.
    const int mark = gefrec_call_count();
    setInt(handle, 16, 3);
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));
}

TEST_F(SorvellaTest, IntegerSetAndGetErrors) {
    effect_handle_t handle = create();
    struct Row {
        std::vector<uint8_t> cmd;
        int32_t replyWord;
    } sets[] = {
        {le32({0, 4, 2, 16, 3}), -22},           // vsize not 4
        {le32({0, 8, 4, 16, 3, 0}), -22},        // psize not 4
        {le32({0, 4, 0xFFFFFFF8, 16, 3}), -22},  // 12 + psize + vsize wraps in 32 bits
        {le32({0, 4, 8, 16, 3}), -22},           // announces more than cmdSize
        {le32({0, 4, 4, 28, 3}), 0},             // unknown id: ignored
        {le32({0, 4, 4, 0, 3}), 0},
        {le32({0, 4, 4, 19, 3}), 0},
        {le32({0, 4, 2, 6, 0}), 0},  // blacklist: accepted, nothing stored
        {le32({0, 4, 0, 6, 0}), -22},
    };
    for (const Row& row : sets) {
        Reply reply = command(handle, EFFECT_CMD_SET_PARAM, row.cmd, 4);
        EXPECT_EQ(0, reply.result);
        EXPECT_EQ(row.replyWord, reply.word(0)) << row.cmd.size();
    }
    const int mark = gefrec_call_count();
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));

    // Gets: ids with a psize-4 row refuse another psize; ids without a row answer nothing.
    Reply wrongPsize = command(handle, EFFECT_CMD_GET_PARAM, getRecord(4, 8, 0), 20);
    EXPECT_EQ(-22, wrongPsize.result);
    EXPECT_EQ(-22, wrongPsize.word(0));
    for (int32_t id : {3, 5, 6, 8, 12, 13, 16, 17, 18, 20, 21, 22, 23, 24, 26, 99}) {
        Reply reply = command(handle, EFFECT_CMD_GET_PARAM, getRecord(id), 24);
        EXPECT_EQ(0, reply.result) << id;
        EXPECT_EQ(24u, reply.size) << id;
        EXPECT_EQ(0, reply.word(0)) << id;
        EXPECT_EQ(static_cast<int32_t>(0xABABABAB), reply.word(4)) << id;
    }
    // Every external headset type maps to a driver type and back to itself, but 12, which is
    // stored as 6 and so reads back as 5.
    for (int32_t external = 1; external <= 29; ++external) {
        setInt(handle, 1, external);
        barrier(handle);
        EXPECT_EQ(external == 12 ? 5 : external,
                  command(handle, EFFECT_CMD_GET_PARAM, getRecord(1), 20).word(4))
            << external;
    }
    // Headset types outside the tables come back as 5; unknown types are stored as 6.
    for (int32_t external : {12, 0, 30, -1}) {
        setInt(handle, 1, external);
        barrier(handle);
        EXPECT_EQ(5, command(handle, EFFECT_CMD_GET_PARAM, getRecord(1), 20).word(4)) << external;
    }
    EXPECT_EQ("6", property("persist.vendor.audio.sfx.hd.type"));
}

// The command handler's log lines are read by people and tools alike: text and level both count.
TEST_F(SorvellaTest, IntegerSetsAndGetsLogTheirValueAtTheirLevel) {
    effect_handle_t handle = create();
    struct Row {
        uint32_t code;
        int32_t id;
        android_LogPriority priority;
        const char* text;
    } rows[] = {
        {EFFECT_CMD_SET_PARAM, 1, ANDROID_LOG_VERBOSE, "Set mHeadsetType = 7"},
        {EFFECT_CMD_SET_PARAM, 3, ANDROID_LOG_VERBOSE, "the param not use"},
        {EFFECT_CMD_SET_PARAM, 4, ANDROID_LOG_VERBOSE, "Set music = 7"},
        {EFFECT_CMD_SET_PARAM, 5, ANDROID_LOG_VERBOSE, "Set movie = 7"},
        {EFFECT_CMD_SET_PARAM, 9, ANDROID_LOG_DEBUG, "Enable EARS_COMPENSATION = 7"},
        {EFFECT_CMD_SET_PARAM, 14, ANDROID_LOG_DEBUG, "EARS_COMPENSATION example = 7"},
        {EFFECT_CMD_SET_PARAM, 15, ANDROID_LOG_DEBUG, "Set Scenario to : 7"},
        {EFFECT_CMD_SET_PARAM, 16, ANDROID_LOG_DEBUG, "Set SurroundLevel to : 7"},
        {EFFECT_CMD_SET_PARAM, 17, ANDROID_LOG_DEBUG, "Set mVocalLevel to : 7"},
        {EFFECT_CMD_SET_PARAM, 18, ANDROID_LOG_DEBUG, "Set Movie Mode enable to : 7"},
        {EFFECT_CMD_SET_PARAM, 20, ANDROID_LOG_DEBUG, "Set 3d Surround to : 7"},
        {EFFECT_CMD_SET_PARAM, 24, ANDROID_LOG_DEBUG, "Enable SOUNDID = 7"},
        {EFFECT_CMD_SET_PARAM, 26, ANDROID_LOG_DEBUG, "Enable EARCANALSCAN = 7"},
        {EFFECT_CMD_GET_PARAM, 1, ANDROID_LOG_VERBOSE, "Get mHeadsetType = 7"},
        {EFFECT_CMD_GET_PARAM, 4, ANDROID_LOG_VERBOSE, "Get music = 7"},
        {EFFECT_CMD_GET_PARAM, 9, ANDROID_LOG_VERBOSE, "Get EQ compensation status = 7"},
        {EFFECT_CMD_GET_PARAM, 14, ANDROID_LOG_VERBOSE, "Get EQ compensation example = 7"},
        {EFFECT_CMD_GET_PARAM, 15, ANDROID_LOG_VERBOSE, "Get scenario = 7"},
        {EFFECT_CMD_GET_PARAM, 25, ANDROID_LOG_VERBOSE, "Get enabled status : 1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        platform::ScopedLogCapture logs;
        if (row.code == EFFECT_CMD_SET_PARAM) {
            setInt(handle, row.id, 7);
            barrier(handle);  // a get below reads what the set stored
        } else {
            EXPECT_EQ(0, command(handle, EFFECT_CMD_GET_PARAM, getRecord(row.id), 20).result);
        }
        int matches = 0;
        for (const platform::LogRecord& record : logs.records()) {
            if (record.tag == "EffectDiVorir_FX" && record.text == row.text) {
                EXPECT_EQ(row.priority, record.priority);
                ++matches;
            }
        }
        EXPECT_EQ(1, matches);
    }
}

TEST_F(SorvellaTest, BandTextSetsAndGets) {
    effect_handle_t handle = create();
    int mark = gefrec_call_count();
    // EQ band 3 = -2.5: the whole array goes out once; the same value again sends nothing.
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 3, "-2.5"), 4).word(0));
    waitCalls(mark + kCallsPerSend);
    std::vector<Call> calls = callsFrom(mark);
    std::vector<uint32_t> eq(10, 0);
    eq[3] = floatBits(-2.5f);
    std::vector<uint32_t> setWords = {56, 0, 0x0C00002E, 44, 0x1000A106};
    setWords.insert(setWords.end(), eq.begin(), eq.end());
    std::vector<uint32_t> storeWords = {60, 0, 0x0C00002E, 0, 44, 0x1000A106};
    storeWords.insert(storeWords.end(), eq.begin(), eq.end());
    expectSendSequence(calls, 0, 0, setWords, storeWords);
    EXPECT_EQ("0.00,0.00,0.00,-2.50,0.00,0.00,0.00,0.00,0.00,0.00",
              property("persist.vendor.audio.sfx.hd.eq"));
    mark = gefrec_call_count();
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 3, "-2.5"), 4);
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));

    Reply get = command(handle, EFFECT_CMD_GET_PARAM, getRecord(2, 8, 3), 32);
    EXPECT_EQ(0, get.result);
    EXPECT_EQ(30u, get.size);
    EXPECT_EQ(10, get.word(2));
    EXPECT_EQ(3, get.word(4));
    EXPECT_EQ(0, memcmp(get.bytes.data() + 20, "-2.50   \0\0", 10));
    // The same buffer as command and reply, as the factory's clients pass it.
    std::vector<uint8_t> inPlace = getRecord(2, 8, 3);
    inPlace.resize(30);
    uint32_t inPlaceSize = 30;
    EXPECT_EQ(0, (*handle)->command(handle, EFFECT_CMD_GET_PARAM, 20, inPlace.data(), &inPlaceSize,
                                    inPlace.data()));
    EXPECT_EQ(30u, inPlaceSize);
    EXPECT_EQ(0, memcmp(inPlace.data() + 20, "-2.50   \0\0", 10));

    // Left compensation: 6 floats, sent on every set (also unchanged), 44-byte custom payload.
    for (int pass = 0; pass < 2; ++pass) {
        mark = gefrec_call_count();
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 2, "1.5"), 4);
        waitCalls(mark + kCallsPerSend);
        calls = callsFrom(mark);
        std::vector<uint32_t> left = {40, 0, 0x0C00002F, 28, 0x1000A122, 0, floatBits(1.5f),
                                      0,  0, 0,          0};
        EXPECT_EQ(left, calls[0].words());
        EXPECT_EQ(48u, calls[4].payload.size());
    }
    EXPECT_EQ("0.00,1.50,0.00,0.00,0.00,0.00",
              property("persist.vendor.audio.ears.compensation.eq.left"));
    get = command(handle, EFFECT_CMD_GET_PARAM, getRecord(10, 8, 2), 30);
    EXPECT_EQ(0, memcmp(get.bytes.data() + 20, "1.50    \0\0", 10));

    // Save ids and ignored bands send nothing; sound-id gains go out at band 8 only. EQ band 10,
    // one past the last, is refused: nothing is sent, and the left compensation band 1 saved just
    // before (its value differs from the one given to band 10) keeps its value.
    mark = gefrec_call_count();
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(12, 1, "4"), 4);
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 7, "4"), 4);
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 10, "9"), 4);
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 4, "loud"), 4);
    for (int band = 0; band < 8; ++band) {
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(23, band, std::to_string(band)), 4);
    }
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle)) << "only the sound-id gains may be sent";
    get = command(handle, EFFECT_CMD_GET_PARAM, getRecord(10, 8, 1), 30);
    EXPECT_EQ(std::string("4.00    \0\0", 10),
              std::string(reinterpret_cast<const char*>(get.bytes.data()) + 20, 10))
        << "EQ band 10 changed the left compensation band 1";
    calls = callsFrom(mark);
    std::vector<uint32_t> gains = calls[0].words();
    ASSERT_EQ(14u, gains.size());
    EXPECT_EQ(floatBits(7.0f), gains[12]);
    // The saved left band 1, untouched by EQ band 10, goes out with the next id-10 set.
    mark = gefrec_call_count();
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 6, "x"), 4);
    waitCalls(mark + kCallsPerSend);
    EXPECT_EQ((std::vector<uint32_t>{40, 0, 0x0C00002F, 28, 0x1000A122, floatBits(4.0f),
                                     floatBits(1.5f), 0, 0, 0, 0}),
              callsFrom(mark)[0].words())
        << "left compensation band 1 must still be 4.0 after EQ band 10 was refused";

    // Get errors, in order: psize, reply room, band.
    struct GetRow {
        std::vector<uint8_t> cmd;
        uint32_t room;
        const char* log;
    } errors[] = {
        {getRecord(2, 4), 30, "Get EQ invalid argument, psize=4"},
        {le32({0, 8, 0, 2}), 30, "Get EQ invalid argument, psize=8"},  // band not in cmd
        {getRecord(2, 8, 3), 29, "Get EQ invalid argument, replySize=29"},
        {getRecord(2, 8, 0), 30, "Get EQ invalid argument, band=0"},
        {getRecord(10, 8, 7), 30, "Get EQ invalid argument, band=7"},
        {getRecord(11, 8, 0), 30, "Get EQ invalid argument, band=0"},
    };
    for (const GetRow& row : errors) {
        platform::ScopedLogCapture logs;
        Reply reply = command(handle, EFFECT_CMD_GET_PARAM, row.cmd, row.room);
        EXPECT_EQ(-22, reply.result) << row.log;
        EXPECT_EQ(-22, reply.word(0)) << row.log;
        EXPECT_TRUE(logs.contains("EffectDiVorir_FX", ANDROID_LOG_ERROR, row.log)) << row.log;
    }
    // Text sizes: psize 8 needed, vsize not 0, and the text lies inside cmdSize.
    mark = gefrec_call_count();
    std::vector<uint8_t> overlong = bandRecord(2, 5, "3");
    overlong[8] = 200;  // vsize beyond the command
    for (const auto& cmd : {overlong, bandRecord(2, 5, ""), le32({0, 4, 4, 2, 5})}) {
        Reply reply = command(handle, EFFECT_CMD_SET_PARAM, cmd, 4);
        EXPECT_EQ(0, reply.result);
        EXPECT_EQ(0, reply.word(0));
    }
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));
}

TEST_F(SorvellaTest, EarCanalScanValueTravelsRawButIsNotPersisted) {
    effect_handle_t handle = create();
    std::vector<float> scan(1024);
    for (int i = 0; i < 1024; ++i) scan[i] = static_cast<float>(i) / 8.0f;
    std::vector<uint8_t> cmd = le32({0, 4, 4096, 27});
    cmd.resize(16 + 4096);
    memcpy(cmd.data() + 16, scan.data(), 4096);
    platform::ScopedLogCapture logs;
    int mark = gefrec_call_count();
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, cmd, 4).word(0));
    waitCalls(mark + kCallsPerSend);
    std::vector<Call> calls = callsFrom(mark);
    ASSERT_EQ(4116u, calls[0].payload.size());
    const std::vector<uint32_t> scanWords = calls[0].words();
    EXPECT_EQ((std::vector<uint32_t>{4112, 0, 0x0C000038, 4100, 0x1000A129}),
              std::vector<uint32_t>(scanWords.begin(), scanWords.begin() + 5));
    EXPECT_EQ(0, memcmp(calls[0].payload.data() + 20, scan.data(), 4096));
    EXPECT_EQ(4120u, calls[4].payload.size());
    // 1024 values never fit a property value: not written, logged, no cut text left behind.
    EXPECT_EQ("", property("persist.vendor.audio.earcanalscan.value"));
    EXPECT_TRUE(logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_ERROR,
                              "saveFloatArrayforEarscan: maximum length limit exceeded, limit 92"));
    // Short commands are ignored.
    mark = gefrec_call_count();
    std::vector<uint8_t> shortValue = cmd;
    shortValue.resize(16 + 4095);
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, shortValue, 4).word(0));
    std::vector<uint8_t> smallVsize = le32({0, 4, 4095, 27});
    smallVsize.resize(16 + 4095);
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, smallVsize, 4).word(0));
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));
}

TEST_F(SorvellaTest, FloatArrayPropertyLengthLimit) {
    effect_handle_t handle = create();
    struct Row {
        const char* text;  // every band gets this value
        size_t length;     // of the joined text
        bool written;
    } rows[] = {
        {"-10", 69, true},
        {"-100", 79, true},
        {"-1000.5", 89, true},
        {"-10000.5", 99, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        platform::ScopedLogCapture logs;
        for (int band = 0; band < 10; ++band) {
            command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, band, row.text), 4);
        }
        barrier(handle);
        const std::string stored = property("persist.vendor.audio.sfx.hd.eq");
        if (row.written) {
            EXPECT_EQ(row.length, stored.size());
        } else {
            // The key keeps the last array that fitted: bands 0 and 1 at -10000.50, the others
            // still at -1000.50 from the row before (91 characters).
            std::string lastFitting = "-10000.50,-10000.50";
            for (int band = 2; band < 10; ++band) lastFitting += ",-1000.50";
            EXPECT_EQ(lastFitting, stored);
            EXPECT_TRUE(logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_ERROR,
                                      "saveFloatArray: maximum length limit exceeded, limit 92, "
                                      "value 99, ignored!"));
        }
    }
}

TEST_F(SorvellaTest, ArrayTooLongToStoreLeavesTheStoredBandsForTheNextStart) {
    effect_handle_t handle = create();
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 1, "-3.5"), 4);
    barrier(handle);
    // One band of 1e30 still fits as text (34 characters for the band), a second does not: it
    // is sent and answered 0, and the key keeps the array with one.
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 3, "1e30"), 4).word(0));
    barrier(handle);
    const std::string stored = property("persist.vendor.audio.sfx.hd.eq");
    ASSERT_EQ("0.00,-3.50,0.00,1000000015047466219876688855040.00,0.00,0.00,0.00,0.00,0.00,0.00",
              stored);
    const int mark = gefrec_call_count();
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 4, "1e30"), 4).word(0));
    EXPECT_EQ(mark + 2 * kCallsPerSend, barrier(handle));
    EXPECT_EQ(floatBits(1e30f), callsFrom(mark)[0].words()[5 + 4]);
    EXPECT_EQ(stored, property("persist.vendor.audio.sfx.hd.eq"));
    release(handle);

    platform::resetPropertiesForTest(true);  // as a restart of the process
    handle = create();
    Reply band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(2, 8, 1), 30);
    EXPECT_EQ(0, memcmp(band.bytes.data() + 20, "-3.50   ", 8));
}

TEST_F(SorvellaTest, BandTextThatIsNoFiniteNumberNeverReachesTheDsp) {
    // EQ bands keep their value; compensation and sound-id bands read it as 0.0, as any text
    // that is no number.
    effect_handle_t handle = create();
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 2, "1.5"), 4);
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 1, "2.5"), 4);
    barrier(handle);
    const std::string eqStored = property("persist.vendor.audio.sfx.hd.eq");
    for (const char* text : {"nan", "-nan", "inf", "-Infinity", "1e39", "-1e39"}) {
        SCOPED_TRACE(text);
        platform::ScopedLogCapture logs;
        int mark = gefrec_call_count();
        EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 2, text), 4).word(0));
        EXPECT_EQ(mark + kCallsPerSend, barrier(handle)) << "no EQ send";
        EXPECT_TRUE(logs.contains("EffectDiVorir_FX", ANDROID_LOG_ERROR,
                                  "Set EQ value is not a finite number"));
        EXPECT_EQ(eqStored, property("persist.vendor.audio.sfx.hd.eq"));

        mark = gefrec_call_count();
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 1, text), 4);
        waitCalls(mark + kCallsPerSend);
        EXPECT_EQ(0u, callsFrom(mark)[0].words()[5]) << "left band 1 went out as 0.0";
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, 1, "2.5"), 4);
        barrier(handle);
    }
    Reply band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(2, 8, 2), 30);
    EXPECT_EQ(0, memcmp(band.bytes.data() + 20, "1.50    ", 8));

    // A stored text that is no finite number restores as 0.0 as well.
    release(handle);
    platform::resetPropertiesForTest(false);
    ASSERT_EQ(0, property_set("persist.vendor.audio.sfx.hd.eq", "nan,inf,1e39,-2.00"));
    handle = create();
    for (int b = 1; b < 4; ++b) {  // band 0 cannot be read
        band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(2, 8, b), 30);
        EXPECT_EQ(0, memcmp(band.bytes.data() + 20, b < 3 ? "0.00    " : "-2.00   ", 8)) << b;
    }
}

TEST_F(SorvellaTest, SettingsSurviveAFreshDriver) {
    effect_handle_t handle = create();
    setInt(handle, 4, 1);
    setInt(handle, 1, 9);
    setInt(handle, 15, 3);
    setInt(handle, 16, 2);
    for (int band = 1; band <= 6; ++band) {
        command(handle, EFFECT_CMD_SET_PARAM, bandRecord(10, band, std::to_string(band)), 4);
    }
    command(handle, EFFECT_CMD_SET_PARAM, bandRecord(2, 9, "-3"), 4);
    command(handle, EFFECT_CMD_DISABLE, {}, 4);
    // Release right away: the queued sets are still carried out and persisted.
    release(handle);
    EXPECT_EQ("1.00,2.00,3.00,4.00,5.00,6.00",
              property("persist.vendor.audio.ears.compensation.eq.left"));
    EXPECT_EQ("false", property("persist.vendor.audio.auto.scenario"));

    platform::resetPropertiesForTest(true);  // as a restart of the process
    gefrec_reset();
    handle = create();
    std::vector<Call> start = callsFrom(0);
    ASSERT_GE(start.size(), 4u);
    EXPECT_EQ("gef_disable_effect", start[3].function);
    EXPECT_EQ(1, command(handle, EFFECT_CMD_GET_PARAM, getRecord(4), 20).word(4));
    EXPECT_EQ(9, command(handle, EFFECT_CMD_GET_PARAM, getRecord(1), 20).word(4));
    EXPECT_EQ(3, command(handle, EFFECT_CMD_GET_PARAM, getRecord(15), 20).word(4));
    EXPECT_EQ(0, command(handle, EFFECT_CMD_GET_PARAM, getRecord(25), 20).word(4));
    Reply band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(2, 8, 9), 30);
    EXPECT_EQ(0, memcmp(band.bytes.data() + 20, "-3.00   ", 8));
    band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(11, 8, 6), 30);
    EXPECT_EQ(0, memcmp(band.bytes.data() + 20, "0.00    ", 8));
    band = command(handle, EFFECT_CMD_GET_PARAM, getRecord(10, 8, 6), 30);
    EXPECT_EQ(0, memcmp(band.bytes.data() + 20, "6.00    ", 8));
}

TEST_F(SorvellaTest, RestoreReadsTextAsWritten) {
    struct Row {
        const char* key;
        const char* text;
        int32_t getId;
        int32_t band;  // 0: integer get
        const char* expected;
    } rows[] = {
        {"persist.vendor.audio.sfx.hd.eq", "1.50,,-2.00", 2, 1, "-2.00   "},
        {"persist.vendor.audio.sfx.hd.eq", "1.50,,-2.00", 2, 2, "0.00    "},
        {"persist.vendor.audio.sfx.hd.type", "-1", 1, 0, "5"},
        {"persist.vendor.audio.sfx.hd.type", "abc", 1, 0, "1"},
        {"persist.vendor.audio.divorir.scenario", "2", 15, 0, "2"},
        {"persist.vendor.audio.divorir.disable", "TRUE", 25, 0, "1"},
    };
    for (const Row& row : rows) {
        platform::resetPropertiesForTest(false);
        ASSERT_EQ(0, property_set(row.key, row.text));
        effect_handle_t handle = create();
        Reply reply = command(handle, EFFECT_CMD_GET_PARAM,
                              getRecord(row.getId, row.band ? 8 : 4, row.band), 30);
        if (row.band != 0) {
            EXPECT_EQ(0, memcmp(reply.bytes.data() + 20, row.expected, 8)) << row.text;
        } else {
            EXPECT_EQ(std::stoi(row.expected), reply.word(4)) << row.key << " " << row.text;
        }
        release(handle);
    }
}

TEST_F(SorvellaTest, SendResultRule) {
    // The module-enable send decides whether a disable is persisted: its result follows the rule.
    struct Row {
        int sets[4];
        int store1, store2;
        bool succeeds;
    } rows[] = {
        {{0, 0, 0, 0}, 0, 0, true},        {{-1, -1, -1, 0}, -1, -1, true},
        {{-1, -1, -1, -1}, 0, -1, true},   {{-1, -1, -1, -1}, -1, 0, true},
        {{-1, -1, -1, -1}, -1, -7, false},
    };
    for (const Row& row : rows) {
        platform::resetPropertiesForTest(false);
        effect_handle_t handle = create();
        platform::ScopedLogCapture logs;
        gefrec_script_next_results("gef_set_ar_param", row.sets, 4);
        const int stores[2] = {row.store1, row.store2};
        gefrec_script_next_results("gef_store_ar_cacheparam", stores, 2);
        command(handle, EFFECT_CMD_DISABLE, {}, 4);
        EXPECT_EQ(row.succeeds ? "true" : "false", property("persist.vendor.audio.divorir.disable"))
            << row.sets[3] << row.store1 << row.store2;
        const bool allSetsFailed = row.sets[3] != 0;
        EXPECT_EQ(allSetsFailed,
                  logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_WARN,
                                "Failed to enable/disable Divorir module in real time"));
        release(handle);
    }
    // A parameter set whose six calls fail reports the second store's result on the looper.
    effect_handle_t handle = create();
    platform::ScopedLogCapture logs;
    const int failures[4] = {-1, -1, -1, -1};
    gefrec_script_next_results("gef_set_ar_param", failures, 4);
    const int stores[2] = {-1, -7};
    gefrec_script_next_results("gef_store_ar_cacheparam", stores, 2);
    setInt(handle, 17, 5);
    barrier(handle);
    EXPECT_TRUE(logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_ERROR,
                              "onMessageReceived(): error code -7 for command 2"));
    EXPECT_TRUE(
        logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_WARN,
                      "doSetParam() Failed to set parameters to Divorir module in real time"));
}

TEST_F(SorvellaTest, AutomaticScenarioSendsTheCurrentScenario) {
    effect_handle_t handle = create();
    setInt(handle, 15, 3);
    int mark = barrier(handle);
    setInt(handle, 15, 4);
    waitCalls(mark + kCallsPerSend);
    std::vector<Call> calls = callsFrom(mark);
    // Current scenario after construction: 1.
    expectSendSequence(calls, 0, 0, {28, 1, 0x0C000003, 16, 1, 0, 0x30000, 1},
                       {24, 0, 0x0C000003, 0, 8, 0x1000A109, 1});
    EXPECT_EQ("true", property("persist.vendor.audio.auto.scenario"));
    EXPECT_EQ("4", property("persist.vendor.audio.divorir.scenario"));
    EXPECT_EQ(4, command(handle, EFFECT_CMD_GET_PARAM, getRecord(15), 20).word(4));

    // Movie mode posts one set per change; while the stored scenario is automatic both the
    // movie scenario and the stored one go out as the current scenario.
    mark = gefrec_call_count();
    setInt(handle, 18, 1);
    setInt(handle, 18, 1);
    setInt(handle, 18, 0);
    waitCalls(mark + 2 * kCallsPerSend);
    calls = callsFrom(mark);
    EXPECT_EQ(1u, calls[0].words()[7]);
    EXPECT_EQ(1u, calls[kCallsPerSend].words()[7]);
    EXPECT_EQ(mark + 2 * kCallsPerSend, barrier(handle) - kCallsPerSend);
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(platform::ensureParentDirectory(path));
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

std::vector<uint8_t> resourcePayload(std::initializer_list<uint32_t> ids) {
    std::vector<uint8_t> payload = le32({0x5358414D /* "MAXS" */, 1});
    for (uint32_t id : ids) {
        std::vector<uint8_t> model = le32({0x4C444F4D /* "MODL" */, id});
        model.resize(model.size() + 144, 0);  // five empty sections and 4 bytes
        payload.insert(payload.end(), model.begin(), model.end());
    }
    std::vector<uint8_t> end = le32({0x46444E45 /* "ENDF" */});
    payload.insert(payload.end(), end.begin(), end.end());
    return payload;
}

TEST_F(SorvellaTest, SupportedHeadsetListFromTheResourceFiles) {
    const std::string folder = platform::devicePath("vendor/lib/rfsa/adsp/");
    // Without a device root the files below would be written under "/".
    ASSERT_FALSE(folder.empty()) << "no device root";
    effect_handle_t handle = create();
    // No resource folder yet: an empty list, and the folder is read again next time.
    Reply empty = command(handle, EFFECT_CMD_GET_PARAM, getRecord(19), 64);
    EXPECT_EQ(0, empty.result);
    EXPECT_EQ(20u, empty.size);
    EXPECT_EQ(4, empty.word(2));
    EXPECT_EQ(0, empty.word(4));

    std::vector<uint8_t> headphonePayload = resourcePayload({3, 7});
    std::vector<uint8_t> headphone =
        le32({0x44414548 /* "HEAD" */, static_cast<uint32_t>(headphonePayload.size() + 8)});
    headphone.insert(headphone.end(), headphonePayload.begin(), headphonePayload.end());
    writeFile(folder + "/divorir_res_headphone.bin", headphone);
    std::vector<uint8_t> mainPayload = resourcePayload({2, 9, 5});
    std::vector<uint8_t> main =
        le32({0x4F464E49 /* "INFO" */, 0, 0x44414548, 0, 0, 0, 0x44464D4B /* "KMFD" */,
              static_cast<uint32_t>(mainPayload.size() + 8)});
    main.insert(main.end(), mainPayload.begin(), mainPayload.end());
    writeFile(folder + "/divorir_res.bin", main);

    // Both files present: the one listed later gives the list, in descending order.
    std::vector<int32_t> expected;
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(nullptr, dir);
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, "divorir_res.bin") == 0) expected = {9, 5, 2};
        if (strcmp(entry->d_name, "divorir_res_headphone.bin") == 0) expected = {7, 3};
    }
    closedir(dir);

    // The reply room must hold the whole list.
    Reply tooSmall =
        command(handle, EFFECT_CMD_GET_PARAM, getRecord(19), 20 + 4 * expected.size() - 1);
    EXPECT_EQ(-22, tooSmall.result);
    EXPECT_EQ(-22, tooSmall.word(0));

    Reply list = command(handle, EFFECT_CMD_GET_PARAM, getRecord(19), 64);
    EXPECT_EQ(0, list.result);
    EXPECT_EQ(20u + 4 * expected.size(), list.size);
    EXPECT_EQ(static_cast<int32_t>(4 + 4 * expected.size()), list.word(2));
    ASSERT_EQ(static_cast<int32_t>(expected.size()), list.word(4));
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(expected[i], list.word(5 + i));

    // Kept for the process: a change of the files is not seen, also by another instance.
    writeFile(folder + "/divorir_res.bin", {});
    writeFile(folder + "/divorir_res_headphone.bin", {});
    effect_handle_t other = create();
    EXPECT_EQ(static_cast<int32_t>(expected.size()),
              command(other, EFFECT_CMD_GET_PARAM, getRecord(19), 64).word(4));
}

std::vector<uint8_t> deviceEvent(uint32_t device, uint32_t rate, uint32_t stream,
                                 uint32_t scenario) {
    std::vector<uint8_t> value(48, 0);
    const uint32_t fields[5] = {device, 3, rate, stream, scenario};
    memcpy(value.data() + 20, fields, sizeof(fields));
    return value;
}

int fire(void* session, const std::vector<uint8_t>& value) {
    return gefrec_fire_event(session, 1, value.data(), static_cast<int>(value.size()));
}

TEST_F(SorvellaTest, DeviceSwitchReappliesEnableAndResendsEverySetting) {
    effect_handle_t handle = create();
    command(handle, EFFECT_CMD_SET_DEVICE, le32({8}), 4);
    barrier(handle);
    const int mark = gefrec_call_count();
    EXPECT_EQ(0, command(handle, EFFECT_CMD_SET_DEVICE, le32({2}), 4).result);
    // Enable re-applied at once on the caller's thread, on the new device.
    std::vector<Call> calls = callsFrom(mark);
    ASSERT_GE(calls.size(), 7u);
    EXPECT_EQ("gef_enable_effect", calls[0].function);
    expectSendSequence(calls, 1, 2, {28, 1, 0x0C000001, 16, 1, 0, 0x10000, 1},
                       {24, 0, 0x0C000001, 0, 8, 0x1000A101, 1});
    // Then 3 shared and 12 headphone settings, ascending ids, compare off.
    waitCalls(mark + 7 + 15 * kCallsPerSend);
    calls = callsFrom(mark + 7);
    const uint32_t expectedParamIds[15] = {0x1000A109, 0x1000A111, 0x1000A112, 0x1000A104,
                                           0x1000A106, 0x1000A108, 0x1000A121, 0x1000A122,
                                           0x1000A123, 0x1000A120, 0x1000AD03, 0x1000A124,
                                           0x1000A125, 0x1000A128, 0x1000A129};
    for (int i = 0; i < 15; ++i) {
        const Call& store = calls[i * kCallsPerSend + 4];
        EXPECT_EQ(expectedParamIds[i], store.words()[5]) << i;
        EXPECT_EQ(2u, calls[i * kCallsPerSend].infoWord(1)) << i;
    }
    // Unsupported and unchanged devices change nothing.
    const int after = gefrec_call_count();
    command(handle, EFFECT_CMD_SET_DEVICE, le32({0x400}), 4);
    command(handle, EFFECT_CMD_SET_DEVICE, le32({2}), 4);
    EXPECT_EQ(after + kCallsPerSend, barrier(handle));

    // A failed re-apply keeps the old device.
    gefrec_script_result("gef_enable_effect", -3);
    command(handle, EFFECT_CMD_SET_DEVICE, le32({4}), 4);
    gefrec_script_result("gef_enable_effect", 0);
    const int check = gefrec_call_count();
    barrier(handle);
    EXPECT_EQ(2u, callsFrom(check)[0].infoWord(1));
}

TEST_F(SorvellaTest, DeviceEventsReachTheDriverOfTheirSession) {
    effect_handle_t first = create();
    effect_handle_t second = create();
    ASSERT_EQ(2, gefrec_session_count());
    void* firstSession = gefrec_session(0);
    void* secondSession = gefrec_session(1);

    struct Row {
        std::vector<uint8_t> event;
        bool switches;
    } rows[] = {
        {deviceEvent(8, 16000, 1, 1), false},      // sample rate too low
        {deviceEvent(8, 31999, 1, 1), false},      // the last rate refused
        {deviceEvent(8, 48000, 2, 1), false},      // stream type not supported
        {deviceEvent(0x400, 48000, 1, 1), false},  // device not supported
        {deviceEvent(8, 32000, 16, 1), true},      // the first rate taken
    };
    for (const Row& row : rows) {
        const int mark = gefrec_call_count();
        EXPECT_EQ(1, fire(firstSession, row.event));
        std::vector<Call> calls = callsFrom(mark);
        if (row.switches) {
            ASSERT_GE(calls.size(), 7u);
            EXPECT_EQ("gef_enable_effect", calls[0].function);
        } else {
            EXPECT_EQ(0u, calls.size());
        }
        for (const Call& call : calls) EXPECT_EQ(firstSession, call.session);
    }
    // The first instance's settings stay on its own session, also with a newer instance alive.
    int mark = barrier(first);
    setInt(first, 17, 4);
    waitCalls(mark + kCallsPerSend);
    for (const Call& call : callsFrom(mark)) EXPECT_EQ(firstSession, call.session);
    EXPECT_EQ(8u, callsFrom(mark)[0].infoWord(1));

    // Releasing the newest instance leaves events for the older one working.
    release(second);
    barrier(first);
    mark = gefrec_call_count();
    EXPECT_EQ(1, fire(nullptr, deviceEvent(4, 48000, 1, 1)));
    EXPECT_EQ("gef_enable_effect", callsFrom(mark).at(0).function);
    EXPECT_EQ(firstSession, callsFrom(mark).at(0).session);
    (void)secondSession;
}

TEST_F(SorvellaTest, ScenarioEventsInAutomaticMode) {
    effect_handle_t handle = create();  // stored scenario: automatic
    void* session = gefrec_session(0);
    int mark = barrier(handle);
    // 0x112 is scenario 2; the stream type 2 keeps the device.
    fire(session, deviceEvent(8, 48000, 2, 0x112));
    waitCalls(mark + kCallsPerSend);
    std::vector<Call> calls = callsFrom(mark);
    EXPECT_EQ(2u, calls[0].words()[7]);
    EXPECT_EQ(2u, calls[4].words()[6]);
    // With movie mode on, the scenario follows the event but nothing is queued.
    setInt(handle, 18, 1);
    barrier(handle);
    mark = gefrec_call_count();
    fire(session, deviceEvent(8, 48000, 2, 3));
    EXPECT_EQ(mark + kCallsPerSend, barrier(handle));
    mark = gefrec_call_count();
    setInt(handle, 18, 0);
    waitCalls(mark + kCallsPerSend);
    EXPECT_EQ(3u, callsFrom(mark)[0].words()[7]);

    // Enabled-state events are only logged.
    platform::ScopedLogCapture logs;
    std::vector<uint8_t> enabled(48, 0);
    enabled[0] = 1;
    memcpy(enabled.data() + 4, &kImplUuid, 16);
    mark = gefrec_call_count();
    gefrec_fire_event(session, 0, enabled.data(), 48);
    EXPECT_TRUE(
        logs.contains("DiVorirOdspGefDriver", ANDROID_LOG_WARN,
                      "An effect with uuid=5B8E36A5-144A-4C38-B1D7-0002A5D5C51B enabled 1!"));
    EXPECT_EQ(mark, gefrec_call_count());
}

TEST_F(SorvellaTest, ConcurrentCommandsEventsAndReleases) {
    // Commands, device events and create/release of other instances at once; at the end every
    // live set has its two stores and no call named a session after it ended.
    effect_handle_t handle = create();
    void* session = gefrec_session(0);
    std::atomic<bool> stop{false};
    std::thread events([&] {
        const uint32_t devices[3] = {2, 8, 4};
        for (int i = 0; !stop; ++i) {
            fire(session, deviceEvent(devices[i % 3], 48000, 1, 1 + i % 3));
            fire(nullptr, deviceEvent(devices[(i + 1) % 3], 48000, 8, 2));
        }
    });
    std::thread churn([&] {
        for (int i = 0; i < 20; ++i) {
            effect_handle_t other = nullptr;
            if (aeli()->create_effect(&kImplUuid, 3, 4, &other) == 0) {
                setInt(other, 16, i);
                aeli()->release_effect(other);
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        setInt(handle, 17, i % 5);
        command(handle, i % 2 ? EFFECT_CMD_ENABLE : EFFECT_CMD_DISABLE, {}, 4);
        command(handle, EFFECT_CMD_SET_DEVICE, le32({i % 3 ? 8u : 2u}), 4);
    }
    churn.join();
    stop = true;
    events.join();
    release(handle);
    int sets = 0, stores = 0;
    for (const Call& call : callsFrom(0)) {
        sets += call.function == "gef_set_ar_param";
        stores += call.function == "gef_store_ar_cacheparam";
    }
    EXPECT_EQ(sets, 2 * stores);
    EXPECT_EQ(0, gefrec_session_count());
}

}  // namespace
}  // namespace sorvella_test
