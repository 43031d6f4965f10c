// Framing of the vendor parameter record in both directions, and the base's three ids.
#include <gtest/gtest.h>

#include "TestContext.h"

namespace vxltest {
namespace {

using aidl::obt::effects::EFFECT_PARAM_IO_HANDLE;
using aidl::obt::effects::EFFECT_PARAM_SET_BYPASS;

// Each test gets a fresh initialised context with its journal cleared, and TearDown releases it.
class VxlVendorParamsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetOutside();
        mContext = TestContext::make(mJournal);
        ASSERT_EQ(mContext->init(), RetCode::SUCCESS);
        mJournal->clear();
    }
    void TearDown() override {
        mContext->release();
        resetOutside();
    }

    // Created as a member initialiser, so the journal exists before SetUp passes it to
    // TestContext::make.
    std::shared_ptr<EngineJournal> mJournal = std::make_shared<EngineJournal>();
    std::shared_ptr<TestContext> mContext;
};

struct SetRow {
    const char* name;
    std::vector<uint8_t> record;
    RetCode expected;
    // How many SET_BYPASS calls the row should cause: 1 for an accepted bypass, 0 otherwise.
    size_t bypassCalls;
};

// Takes the record by value and cuts it to size bytes, which makes headers and ids that stop
// short.
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Records are a 12-byte header (status, psize, vsize) followed by a 4-byte id and then the value;
// only well-framed bypass (id 18) and io-handle records are accepted, and the wrapping row shows
// 16 + 0xFFFFFFFC overflowing 32 bits to 12.
TEST_F(VxlVendorParamsTest, SetFraming) {
    const SetRow rows[] = {
        {"empty", {}, RetCode::ILLEGAL_PARAMETER, 0},
        {"shorter than the header", truncated(paramRecord(18, int32Bytes(1)), 11),
         RetCode::ILLEGAL_PARAMETER, 0},
        {"header without id", truncated(paramRecord(18, int32Bytes(1)), 12),
         RetCode::ILLEGAL_PARAMETER, 0},
        {"psize 8", paramRecord(18, int32Bytes(1), 8), RetCode::ILLEGAL_PARAMETER, 0},
        {"vsize past the end", paramRecord(18, int32Bytes(1), 4, 8), RetCode::ILLEGAL_PARAMETER, 0},
        {"vsize wrapping around", paramRecord(18, int32Bytes(1), 4, 0xFFFFFFFC),
         RetCode::ILLEGAL_PARAMETER, 0},
        {"16 bytes, bypass without value", paramRecord(18, {}), RetCode::ILLEGAL_PARAMETER, 0},
        {"bypass", paramRecord(18, int32Bytes(1)), RetCode::SUCCESS, 1},
        {"bypass with a longer value", paramRecord(18, {0, 0, 0, 0, 9, 9}), RetCode::SUCCESS, 1},
        {"version id is get only", paramRecord(0x103, int32Bytes(1)), RetCode::ILLEGAL_PARAMETER,
         0},
        {"unknown id", paramRecord(77, int32Bytes(1)), RetCode::ILLEGAL_PARAMETER, 0},
        {"io handle without value", paramRecord(EFFECT_PARAM_IO_HANDLE, {}),
         RetCode::ILLEGAL_PARAMETER, 0},
        {"io handle of 2 bytes", paramRecord(EFFECT_PARAM_IO_HANDLE, {43, 0}),
         RetCode::ILLEGAL_PARAMETER, 0},
    };
    for (const SetRow& row : rows) {
        mJournal->clear();
        // The rows are const, so setParams is given a mutable copy of the record.
        std::vector<uint8_t> record = row.record;
        EXPECT_EQ(mContext->setParams(record), row.expected) << row.name;
        EXPECT_EQ(mJournal->count(Op::SET_BYPASS), row.bypassCalls) << row.name;
        // No row may move the io handle, not even the rejected io-handle records.
        EXPECT_EQ(mContext->ioId(), kIoHandle) << row.name;
    }
}

struct GetRow {
    const char* name;
    std::vector<uint8_t> request;
    bool unchanged;
    int32_t status;
    uint32_t vsize;
    // When roomInWords is not -1, the engine must have got exactly one GET_PARAM carrying this
    // single value.
    int roomInWords;  // asked of the engine; -1: no engine call
};

// Traced rows: a 16-byte value gives a 32-byte reply with room 4 passed to the engine; the row
// whose vsize field asks 2 still gets vsize 16 and room 4, so room follows the bytes actually
// present; an unknown id gets status -2, keeps its 8-byte value and no engine call.
TEST_F(VxlVendorParamsTest, GetFraming) {
    const GetRow rows[] = {
        {"shorter than the header", truncated(paramRecord(3, {}), 11), true, 0, 0, -1},
        {"header without id", truncated(paramRecord(3, {}), 15), true, 0, 0, -1},
        {"psize 8", paramRecord(3, std::vector<uint8_t>(16, 0xAB), 8), true, 0, 0, -1},
        {"exactly 16 bytes", paramRecord(3, {}), false, 0, 0, 0},
        {"version 0x103", paramRecord(0x103, std::vector<uint8_t>(16)), false, 0, 16, 4},
        {"version 0x203, vsize asked 2", paramRecord(0x203, std::vector<uint8_t>(16), 4, 2), false,
         0, 16, 4},
        {"unknown id", paramRecord(4, std::vector<uint8_t>(8)), false, -2, 8, -1},
    };
    for (const GetRow& row : rows) {
        SCOPED_TRACE(row.name);
        mJournal->clear();
        const std::vector<uint8_t> reply = mContext->getParams(row.request);
        const auto engineCalls = mJournal->callsOf(Op::GET_PARAM);
        if (row.unchanged) {
            EXPECT_EQ(reply, row.request);
            EXPECT_TRUE(engineCalls.empty());
            continue;
        }
        ASSERT_EQ(reply.size(), 16u + row.vsize);
        EXPECT_EQ(fieldAt<int32_t>(reply, 0), row.status);
        // Every reply has psize 4, whatever psize the request gave.
        EXPECT_EQ(fieldAt<uint32_t>(reply, 4), 4u);
        EXPECT_EQ(fieldAt<uint32_t>(reply, 8), row.vsize);
        // The id is echoed back from the request.
        EXPECT_EQ(fieldAt<int32_t>(reply, 12), fieldAt<int32_t>(row.request, 12));
        if (row.roomInWords < 0) {
            EXPECT_TRUE(engineCalls.empty());
            continue;
        }
        ASSERT_EQ(engineCalls.size(), 1u);
        ASSERT_EQ(engineCalls[0].values.size(), 1u);
        EXPECT_EQ(engineCalls[0].values[0], row.roomInWords);
        if (row.vsize > 0) {
            // The string constructor stops at the first zero byte, so this reads the version as a
            // terminated string in the reply's value.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data() + 16)),
                      kEngineVersion);
        }
    }
}

TEST_F(VxlVendorParamsTest, IoHandleReregistersThePregainObserverOnlyWhenItChanges) {
    // Baseline taken after init, so unchanged io handles are shown to make no pregain calls.
    const size_t registrationCalls = android::pregain_control::calls().size();
    auto same = paramRecord(EFFECT_PARAM_IO_HANDLE, int32Bytes(kIoHandle));
    EXPECT_EQ(mContext->setParams(same), RetCode::SUCCESS);
    EXPECT_EQ(mJournal->count(Op::CLEAR), 0u);
    EXPECT_EQ(android::pregain_control::calls().size(), registrationCalls);

    auto changed = paramRecord(EFFECT_PARAM_IO_HANDLE, int32Bytes(99));
    EXPECT_EQ(mContext->setParams(changed), RetCode::SUCCESS);
    EXPECT_EQ(mContext->ioId(), 99);
    EXPECT_EQ(mJournal->count(Op::CLEAR), 1u);
    const auto observers = android::pregain_control::observers();
    ASSERT_EQ(observers.size(), 1u);
    EXPECT_EQ(observers[0].io, 99);
    EXPECT_EQ(observers[0].effectType, kEffectTypeHw);

    // Pregain of the new io reaches the engine; the old io's does not.
    EXPECT_TRUE(android::pregain_control::deliverPregain(-100, kIoHandle).results.empty());
    const auto delivery = android::pregain_control::deliverPregain(-100, 99);
    ASSERT_EQ(delivery.results.size(), 1u);
    EXPECT_EQ(delivery.results[0], 0);
    EXPECT_EQ(mJournal->count(Op::SET_PARAM), 1u);
}

}  // namespace
}  // namespace vxltest
