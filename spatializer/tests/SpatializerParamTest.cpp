// libtorvane end to end, the parameters: vendor sets and gets, malformed vendor parameters, and
// the output devices and audio mode.
#include "SpatializerEndToEnd.h"

namespace torvane_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioMode;

// Opening an instance first matters: the test assumes a context exists, and a SET sent without one
// is refused with EX_NULL_POINTER further down. Each vendor SET below returns OK whether or not
// the spatial engine acts on its id.
TEST_F(SpatializerTest, VendorSetParametersReachTheEngines) {
    Instance instance = startInstance(k5Point1, kFrames);
    const float direction[6] = {0.5f, -1.0f, 2.0f, 0.25f, 3.0f, -0.125f};
    // Id 6 carries 24 bytes, six floats, so the engine records one direction call with a count of
    // 6.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecord(6, direction, 24))).isOk());
    // The engine records 0x63f for this layout, as checked below, not whatever raw value the
    // client sent.
    ASSERT_TRUE(
        instance.effect->setParameter(vendorParameter(setRecordInt(0x110, k7Point1))).isOk());
    // Only 270 is expected to arrive as rotation 1; 90, 180 and 0 all arrive as 0, giving {1, 0,
    // 0, 0}.
    for (int32_t rotation : {270, 90, 180, 0}) {
        ASSERT_TRUE(
            instance.effect->setParameter(vendorParameter(setRecordInt(0x130, rotation))).isOk());
    }
    // Id 8 with an empty value and the unknown id 77 are still accepted; neither changes the
    // spatial engine's counters.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecord(8, nullptr, 0))).isOk());
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(77, 1))).isOk());
    const auto engine = kasoundsa_control::counters();
    EXPECT_EQ(engine.directionCalls, 1);
    EXPECT_EQ(engine.lastDirectionCount, 6u);
    EXPECT_EQ(engine.lastDirection, std::vector<float>(direction, direction + 6));
    EXPECT_EQ(engine.channelMasks, std::vector<unsigned>{0x63f});
    EXPECT_EQ(engine.rotations, (std::vector<unsigned>{1, 0, 0, 0}));
    // Every SET also reaches the supplier's engine, byte for byte.
    const auto vexal = vexal_spatializer_control::counters();
    // Eight payloads: 1 direction, 1 mask, 4 rotations, id 8 and id 77, each forwarded unchanged.
    ASSERT_EQ(vexal.setPayloads.size(), 8u);
    EXPECT_EQ(vexal.setPayloads[0], setRecord(6, direction, 24));

    // The engine choice: 1 while 1 writes nothing; 2 is refused; 0 starts a switch.
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 1))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "");
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 2))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "");
    ASSERT_TRUE(instance.effect->setParameter(vendorParameter(setRecordInt(0x120, 0))).isOk());
    EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.effectimplenter", ""), "vexal");
    stopInstance(instance);
}

TEST_F(SpatializerTest, VendorGetParametersAnswerExactRecords) {
    // Builds the expected reply: four 4-byte words (status, parameter size fixed at 4, value size,
    // id), then the value zero-padded or cut to the value size. For example, record(0, 1, 2, {1})
    // gives 17 bytes.
    auto record = [](int32_t status, uint32_t vsize, int32_t id, std::vector<uint8_t> value) {
        std::vector<uint8_t> bytes(16, 0);
        memcpy(bytes.data(), &status, 4);
        const uint32_t psize = 4;
        memcpy(bytes.data() + 4, &psize, 4);
        memcpy(bytes.data() + 8, &vsize, 4);
        memcpy(bytes.data() + 12, &id, 4);
        value.resize(vsize, 0);
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    };
    struct Row {
        int32_t id;
        std::vector<uint8_t> reply;
    };
    const std::vector<Row> rows = {
        {0, record(0, 3, 0, {2, 0, 1})},
        {2, record(0, 1, 2, {1})},
        {4, record(0, 16, 4, {3, 0, 0, 0, 0x3f, 0, 0, 0, 0x3f, 0x06, 0, 0, 0x3f, 0xd6, 0x02, 0})},
        {5, record(0, 3, 5, {2, 0, 1})},
        {7, record(0, 112, 7, {})},
    };
    // getParameter is called on an instance that was never opened. The replies still match,
    // because a GET does not touch the instance's context.
    auto effect = createInstance();  // a GET needs no context
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::vector<uint8_t> request(4);
        memcpy(request.data(), &row.id, 4);
        // If the id were read from more than four bytes, this extra byte would change the reply
        // and the comparison would fail.
        request.push_back(0xee);  // bytes after the id are not read
        Parameter param;
        ASSERT_TRUE(effect->getParameter(vendorId(request), &param).isOk());
        EXPECT_EQ(replyBytes(param), row.reply);
    }
    // Every GET went to the supplier's engine once, even though the library built the reply
    // itself.
    EXPECT_EQ(vexal_spatializer_control::counters().getCalls, static_cast<int64_t>(rows.size()));

    // The supplier's engine has the last word on a reply.
    vexal_spatializer_control::Hooks hooks;
    // Whatever bytes the hook returns replace the library's reply in full, so the expected value
    // is exactly {9, 8, 7}.
    hooks.replyOverride = std::vector<uint8_t>{9, 8, 7};
    vexal_spatializer_control::setHooks(hooks);
    Parameter param;
    ASSERT_TRUE(effect->getParameter(vendorId({2, 0, 0, 0}), &param).isOk());
    EXPECT_EQ(replyBytes(param), (std::vector<uint8_t>{9, 8, 7}));
}

TEST_F(SpatializerTest, MalformedVendorParametersAreRefusedBeforeAnyEngineSeesThem) {
    Instance instance = startInstance(k5Point1, kFrames);
    auto bytes = [](size_t size) { return std::vector<uint8_t>(size, 0); };
    // Puts the id at offset 12, after three zeroed header words, so only the length makes each
    // record malformed.
    auto withId = [](int32_t id, size_t size) {
        std::vector<uint8_t> record(size, 0);
        memcpy(record.data() + 12, &id, 4);
        return record;
    };
    struct Row {
        const char* what;
        Parameter param;
        binder_exception_t code;
        const char* message;
    };
    DefaultExtension unused;
    VendorExtension wrongParcelable;
    // The holder contains a Descriptor rather than the parcelable the effect expects, so
    // extracting it fails instead of finding it empty.
    wrongParcelable.extension.setParcelable(Descriptor{});
    // Each short size falls below what its id needs. A direction gets 39 bytes, one under the 40
    // of the accepted 24-byte direction record, and "no id" gets 15, one short of reaching past
    // the id.
    const std::vector<Row> rows = {
        {"empty payload", vendorParameter(bytes(0)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"no id", vendorParameter(bytes(15)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"direction short", vendorParameter(withId(6, 39)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"mask short", vendorParameter(withId(0x110, 19)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"type short", vendorParameter(withId(0x120, 16)), EX_ILLEGAL_ARGUMENT, "payloadTooShort"},
        {"rotation short", vendorParameter(withId(0x130, 18)), EX_ILLEGAL_ARGUMENT,
         "payloadTooShort"},
        {"not vendor",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::volume>(
                 ::aidl::android::hardware::audio::effect::Volume{})),
         EX_ILLEGAL_ARGUMENT, "EffectNotSupported"},
        {"empty holder",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(VendorExtension{})),
         EX_ILLEGAL_ARGUMENT, "parcelableNull"},
        {"other parcelable",
         Parameter::make<Parameter::specific>(
             Parameter::Specific::make<Parameter::Specific::vendorEffect>(wrongParcelable)),
         EX_ILLEGAL_ARGUMENT, "getParcelableFailed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto status = instance.effect->setParameter(row.param);
        EXPECT_EQ(status.getExceptionCode(), row.code);
        EXPECT_NE(status.getDescription().find(row.message), std::string::npos)
            << status.getDescription();
    }
    // Checking after all rows shows that no refusal, whatever its kind, reached either engine
    // first.
    EXPECT_TRUE(vexal_spatializer_control::counters().setPayloads.empty());
    const auto engine = kasoundsa_control::counters();
    EXPECT_EQ(engine.directionCalls, 0);
    EXPECT_TRUE(engine.channelMasks.empty());
    EXPECT_TRUE(engine.rotations.empty());

    // GET: a request shorter than an id, and the transport's own checks.
    Parameter param;
    // Three bytes are one short of a 4-byte id.
    EXPECT_EQ(instance.effect->getParameter(vendorId({1, 0, 0}), &param).getExceptionCode(),
              EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(
        instance.effect
            ->getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(VendorExtension{}),
                           &param)
            .getExceptionCode(),
        EX_ILLEGAL_ARGUMENT);
    stopInstance(instance);

    // Without a context a SET is refused.
    auto closed = createInstance();
    const auto status = closed->setParameter(vendorParameter(setRecordInt(0x130, 270)));
    // Without a context, a SET fails with EX_NULL_POINTER, not EX_ILLEGAL_ARGUMENT, so callers can
    // tell the two failures apart.
    EXPECT_EQ(status.getExceptionCode(), EX_NULL_POINTER);
    (void)unused;
}

TEST_F(SpatializerTest, DeviceChangesReachBothEngines) {
    using Type = AudioDeviceType;
    // An empty connection string means a device with no connection, as in the "speaker" and
    // "telephony" rows.
    auto device = [](Type type, const char* connection = "") {
        AudioDeviceDescription d;
        d.type = type;
        d.connection = connection;
        return d;
    };
    struct Row {
        const char* what;
        std::vector<AudioDeviceDescription> devices;
        std::vector<unsigned> engineDeviceTypes;  // SetDeviceType calls of the spatial engine
    };
    const char* a2dp = AudioDeviceDescription::CONNECTION_BT_A2DP;
    const char* le = AudioDeviceDescription::CONNECTION_BT_LE;
    // The device type is checked before the connection: a speaker over LE still gives 2, and a
    // plain OUT_DEVICE needs a Bluetooth connection to give 128. When several devices are given,
    // only the first one counts.
    const std::vector<Row> rows = {
        {"speaker", {device(Type::OUT_SPEAKER)}, {2}},
        {"headset", {device(Type::OUT_HEADSET, "analog")}, {137}},
        {"a2dp", {device(Type::OUT_DEVICE, a2dp)}, {128}},
        {"le", {device(Type::OUT_DEVICE, le)}, {128}},
        {"telephony", {device(Type::OUT_TELEPHONY_TX)}, {}},
        {"bt headphone", {device(Type::OUT_HEADPHONE, a2dp)}, {136}},
        {"speaker over le", {device(Type::OUT_SPEAKER, le)}, {2}},
        {"first decides", {device(Type::OUT_HEADPHONE), device(Type::OUT_SPEAKER)}, {136}},
        {"device without connection", {device(Type::OUT_DEVICE)}, {}},
        {"empty", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The counters are reset for each row, so deviceTypes shows only this row's set, including
        // the rows that expect no call.
        kasoundsa_control::reset();
        vexal_spatializer_control::reset();
        Instance instance = startInstance(k5Point1, kFrames);
        ASSERT_TRUE(instance.effect
                        ->setParameter(Parameter::make<Parameter::deviceDescription>(row.devices))
                        .isOk());
        EXPECT_EQ(kasoundsa_control::counters().deviceTypes, row.engineDeviceTypes);
        // The supplier's context reads the first device: an empty list is not passed on.
        if (row.devices.empty()) {
            EXPECT_TRUE(vexal_spatializer_control::counters().devices.empty());
        }
        Parameter param;
        ASSERT_TRUE(instance.effect
                        ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(
                                           Parameter::deviceDescription),
                                       &param)
                        .isOk());
        // The instance returns the list exactly as set, including devices the engine ignored and
        // an empty list.
        EXPECT_EQ(param.get<Parameter::deviceDescription>(), row.devices);
        stopInstance(instance);
    }
    // The supplier's context is told the device class: speaker 0x2, Bluetooth 0x80.
    vexal_spatializer_control::reset();
    Instance instance = startInstance(k5Point1, kFrames);
    // Both sets go to one open instance, so the supplier's counter collects one class per set, in
    // order.
    for (const auto& d : {device(Type::OUT_SPEAKER), device(Type::OUT_DEVICE, a2dp)}) {
        ASSERT_TRUE(instance.effect
                        ->setParameter(Parameter::make<Parameter::deviceDescription>(
                            std::vector<AudioDeviceDescription>{d}))
                        .isOk());
    }
    EXPECT_EQ(vexal_spatializer_control::counters().devices, (std::vector<uint32_t>{0x2, 0x80}));

    // An audio mode is kept by the instance; neither engine takes one.
    ASSERT_TRUE(
        instance.effect->setParameter(Parameter::make<Parameter::mode>(AudioMode::IN_CALL)).isOk());
    Parameter param;
    ASSERT_TRUE(
        instance.effect
            ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::mode), &param)
            .isOk());
    EXPECT_EQ(param.get<Parameter::mode>(), AudioMode::IN_CALL);
    // The getParameter above returns IN_CALL only from the instance's own copy of the mode, since
    // the supplier's engine recorded no mode.
    EXPECT_TRUE(vexal_spatializer_control::counters().audioModes.empty());
    stopInstance(instance);
}

}  // namespace
}  // namespace torvane_test
