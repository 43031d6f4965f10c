// libtorvane end to end, the instance's life: the factory functions, the adapters each creation
// publishes, the worker, the commands and the state properties.
#include <platform/LogCapture.h>
#include <platform/testing/Bounded.h>
#include <platform/testing/ThreadedTest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <thread>

#include "SpatializerEndToEnd.h"

namespace torvane_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;

// Threads of this process named `name`.
int threadsNamed(const std::string& name) {
    int count = 0;
    platform::test::forEachThreadNamed(name, [&](const std::string&) { count++; });
    return count;
}

TEST_F(SpatializerTest, FactoryFunctionsAcceptOnlyTheImplementationUuid) {
    AudioUuid otherNode = kImplUuid;
    otherNode.node[5] ^= 1;
    AudioUuid typeUuid = {static_cast<int32_t>(0xCCD4CF09),
                          static_cast<int32_t>(0xA79D),
                          0x46C2,
                          static_cast<int32_t>(0x9AAE),
                          {0x06, 0xA1, 0x69, 0x8D, 0x6C, 0x8F}};
    std::shared_ptr<IEffect> effect;
    Descriptor descriptor;
    platform::ScopedLogCapture logs(ANDROID_LOG_DEBUG);
    for (const AudioUuid* uuid : std::vector<const AudioUuid*>{nullptr, &otherNode, &typeUuid}) {
        EXPECT_EQ(plugin.createEffect(uuid, &effect), EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(plugin.queryEffect(uuid, &descriptor), EX_ILLEGAL_ARGUMENT);
        EXPECT_FALSE(plugin.isUuidSupport(uuid));
    }
    EXPECT_EQ(effect, nullptr);
    EXPECT_EQ(logs.count("", ANDROID_LOG_ERROR, "createEffect uuid not support"), 3u);
    EXPECT_EQ(plugin.createEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(logs.contains("", ANDROID_LOG_ERROR, "createEffect invalid input parameter!"));
    EXPECT_EQ(plugin.queryEffect(&kImplUuid, nullptr), EX_ILLEGAL_ARGUMENT);
    EXPECT_TRUE(plugin.isUuidSupport(&kImplUuid));

    ASSERT_EQ(plugin.queryEffect(&kImplUuid, &descriptor), EX_NONE);
    EXPECT_EQ(descriptor.common.id.uuid, kImplUuid);
    EXPECT_EQ(descriptor.common.id.type, typeUuid);
    EXPECT_FALSE(descriptor.common.id.proxy.has_value());
    EXPECT_EQ(descriptor.common.flags.type, Flags::Type::INSERT);
    EXPECT_EQ(descriptor.common.flags.insert, Flags::Insert::FIRST);
    EXPECT_EQ(descriptor.common.flags.volume, Flags::Volume::IND);
    EXPECT_EQ(descriptor.common.flags.hwAcceleratorMode, Flags::HardwareAccelerator::NONE);
    EXPECT_TRUE(descriptor.common.flags.deviceIndication);
    EXPECT_TRUE(descriptor.common.flags.audioModeIndication);
    EXPECT_FALSE(descriptor.common.flags.offloadIndication);
    EXPECT_FALSE(descriptor.common.flags.bypass);
    EXPECT_EQ(descriptor.common.name, "kaSpatializer");
    EXPECT_EQ(descriptor.common.implementor, "Varnok Bsp Audio");

    ASSERT_EQ(plugin.createEffect(&kImplUuid, &effect), EX_NONE);
    // The creation log names the engine objects the new adapters hold, not the adapters.
    std::string created;
    for (const auto& record : logs.records()) {
        if (record.text.rfind("createEffect kaSpatializer instance ", 0) == 0)
            created = record.text;
    }
    auto loggedPointer = [&created](const std::string& label) {
        const size_t at = created.find(label);
        return at == std::string::npos
                   ? std::string("missing")
                   : created.substr(at + label.size(),
                                    created.find(' ', at + label.size()) - at - label.size());
    };
    auto text = [](void* pointer) {
        std::ostringstream out;
        out << pointer;
        return out.str();
    };
    EXPECT_NE(created.find(" created"), std::string::npos) << created;
    EXPECT_NE(loggedPointer(" mVxlSpatializerAdapter instance "), "missing") << created;
    EXPECT_NE(loggedPointer(" mVxlSpatializerAdapter instance "), text(plugin.vxlAdapter->load()));
    EXPECT_NE(loggedPointer(" mDiVorirAdapter instance "), "missing") << created;
    EXPECT_NE(loggedPointer(" mDiVorirAdapter instance "), text(plugin.diVorirAdapter->load()));
    State state;
    ASSERT_TRUE(effect->getState(&state).isOk());
    EXPECT_EQ(state, State::INIT);
    Descriptor fromInstance;
    ASSERT_TRUE(effect->getDescriptor(&fromInstance).isOk());
    EXPECT_EQ(fromInstance, descriptor);
    EXPECT_EQ(plugin.destroyEffect(effect), EX_NONE);
}

TEST_F(SpatializerTest, EachCreateEffectPublishesItsAdaptersWhileInstancesKeepTheirOwn) {
    Instance first = startInstance(k5Point1, kFrames);
    void* firstAdapter = plugin.vxlAdapter->load();
    ASSERT_NE(firstAdapter, nullptr);
    Instance second = startInstance(k5Point1, kFrames);
    EXPECT_NE(plugin.vxlAdapter->load(), firstAdapter);
    EXPECT_NE(plugin.diVorirAdapter->load(), nullptr);
    EXPECT_EQ(vexal_spatializer_control::counters().contextsCreated, 2);

    // Closing the first releases its own supplier context only; the second still renders
    // through engine 0.
    stopInstance(first);
    EXPECT_EQ(vexal_spatializer_control::counters().contextsReleased, 1);
    plugin.updateSpatializerType(kVexal);
    std::vector<float> out;
    for (int i = 0; i < 12; i++) ASSERT_TRUE(second.pass(constantBlock(kFrames, 6, 0.25f), &out));
    ASSERT_EQ(out.size(), kFrames * 2);
    EXPECT_NEAR(out[0], 0.25f, kTolerance);
    stopInstance(second);
    EXPECT_EQ(vexal_spatializer_control::counters().contextsReleased, 2);
}

TEST_F(SpatializerTest, WorkerIsKeptAcrossCloseAndEndsWithTheInstance) {
    const int before = threadsNamed("kaSpatializer");
    {
        Instance instance = startInstance(k5Point1, kFrames);
        std::vector<float> out;
        ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 0.5f), &out));  // the worker runs
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        stopInstance(instance);
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        ASSERT_TRUE(
            instance.effect->open(spatialCommon(k5Point1, kFrames), std::nullopt, &instance.ret)
                .isOk());
        EXPECT_EQ(threadsNamed("kaSpatializer"), before + 1);
        // The kept worker serves the new queues.
        instance.client = std::make_unique<TestClient>(instance.ret);
        ASSERT_TRUE(instance.effect->command(CommandId::START).isOk());
        auto status = instance.pass(constantBlock(kFrames, 6, 0.5f), &out);
        ASSERT_TRUE(status);
        EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(kFrames * 2));
        stopInstance(instance);
    }
    EXPECT_EQ(threadsNamed("kaSpatializer"), before);
}

// The last reference goes without STOP or close, while the worker may be inside a pass, or while a
// pass waits for room for its record behind one the client left unread: the instance's end still
// ends that pass and the worker.
TEST_F(SpatializerTest, DestroyingAStreamingInstanceWithoutStopOrCloseEndsItsWorker) {
    const std::vector<float> block = constantBlock(kFrames, 12, 0.5f);
    const struct {
        const char* name;
        std::function<bool(Instance&)> leave;
    } rows[] = {
        {"a block queued",
         [&](Instance& instance) {
             std::vector<float> out;
             return instance.pass(block, &out) && instance.send(block);
         }},
        {"a record unread and the next block's pass waiting for room",
         [&](Instance& instance) {
             return instance.client->leaveAPassWaitingForRoom(block, kFrames * 2, block,
                                                              kFrames * 2, kDataBit);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = threadsNamed("kaSpatializer");
        Instance instance = startInstance(k7Point1Point4, kFrames);
        ASSERT_TRUE(instance.client && instance.client->valid());
        ASSERT_TRUE(row.leave(instance));
        EXPECT_EQ(plugin.destroyEffect(instance.effect), EX_ILLEGAL_STATE);
        instance.client.reset();
        platform::test::returnsWithin("the instance's end", [&] { instance.effect.reset(); });
        EXPECT_EQ(threadsNamed("kaSpatializer"), before);
        // Not closed: the shared state properties were left alone.
        EXPECT_EQ(::android::base::GetProperty("persist.vendor.audio.spatializer.enable", ""),
                  "true");
    }
}

// Unlike the framework's loop body, this one renders in IDLE too: the pass that STOP wakes renders
// what the client queued before STOP, even unannounced.
TEST_F(SpatializerTest, APassWokenByStopRendersWhatWasQueuedBeforeIt) {
    Instance instance = startInstance(k5Point1, kFrames);
    ASSERT_TRUE(instance.client && instance.client->valid());
    // START's own wake sends the worker through one empty pass; then it sleeps on the word inside
    // a pass, which STOP can no longer keep from running.
    std::atomic<uint32_t>* word = instance.client->status().getEventFlagWord();
    ASSERT_TRUE(eventually([&] { return word[1].load() == 1; })) << "the worker never slept";
    const std::vector<float> block = constantBlock(kFrames, 6, 0.5f);
    ASSERT_TRUE(instance.client->input().write(block.data(), block.size()));
    ASSERT_TRUE(instance.effect->command(CommandId::STOP).isOk());

    std::vector<float> out;
    const auto status = instance.receive(&out);
    ASSERT_TRUE(status.has_value()) << "the pass woken by STOP rendered nothing";
    EXPECT_EQ(*status, (IEffect::Status{0, static_cast<int32_t>(kFrames * 6),
                                        static_cast<int32_t>(kFrames * 2)}));
    EXPECT_EQ(out.size(), kFrames * 2);
    EXPECT_EQ(instance.client->input().availableToRead(), 0u);
    EXPECT_TRUE(closeInTime(*instance.effect).isOk());
}

// A client one block ahead: block a's record unread while block b's pass waits for room for its
// own. A STOP or RESET then leaves the worker asleep until something happens, and once the client
// reads on, both records come, in order; after START the stream goes on as before.
TEST_F(SpatializerTest, AClientOneBlockAheadLosesNoRecordAcrossStopAndTheWorkerSleepsMeanwhile) {
    const std::vector<float> a = constantBlock(kFrames, 6, 0.5f);
    const std::vector<float> b = constantBlock(kFrames / 2, 6, 0.25f);
    const auto floats = [](size_t count) { return static_cast<int32_t>(count); };
    for (const CommandId pause : {CommandId::STOP, CommandId::RESET}) {
        SCOPED_TRACE(toString(pause));
        Instance instance = startInstance(k5Point1, kFrames);
        ASSERT_TRUE(instance.client && instance.client->valid());
        for (int cycle = 0; cycle < 3; cycle++) {
            SCOPED_TRACE(cycle);
            ASSERT_TRUE(
                instance.client->leaveAPassWaitingForRoom(a, kFrames * 2, b, kFrames, kDataBit));
            platform::test::returnsWithin("the command while a pass waits for room", [&] {
                EXPECT_TRUE(instance.effect->command(pause).isOk());
            });
            if (cycle == 0) {
                // The command's own wake costs a look or two at most.
                const long before = platform::test::voluntaryContextSwitches("kaSpatializer");
                ASSERT_GE(before, 0);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const long wakeups =
                    platform::test::voluntaryContextSwitches("kaSpatializer") - before;
                EXPECT_LT(wakeups, kFewWakeupsASecond)
                    << "the worker woke " << wakeups << " times in a second with nothing to do";
            }
            const auto first = instance.client->receiveStatus();
            ASSERT_TRUE(first.has_value()) << "no record for block a";
            EXPECT_EQ(*first, (IEffect::Status{0, floats(a.size()), floats(kFrames * 2)}));
            std::vector<float> out;
            const auto second = instance.receive(&out);
            ASSERT_TRUE(second.has_value()) << "block b's record was lost";
            EXPECT_EQ(*second, (IEffect::Status{0, floats(b.size()), floats(kFrames)}));
            ASSERT_TRUE(instance.effect->command(CommandId::START).isOk());
        }
        stopInstance(instance);
    }
}

TEST_F(SpatializerTest, CommandsDriveBothEnginesAndFailuresOfTheSupplierAreIgnored) {
    auto effect = createInstance();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(spatialCommon(k5Point1, kFrames), std::nullopt, &ret).isOk());
    vexal_spatializer_control::Hooks hooks;
    hooks.failStatuses = true;
    vexal_spatializer_control::setHooks(hooks);
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_TRUE(effect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_TRUE(effect->command(CommandId::RESET).isOk());
    EXPECT_TRUE(effect->setParameter(vendorParameter(setRecordInt(0x130, 90))).isOk());
    const auto vexal = vexal_spatializer_control::counters();
    EXPECT_EQ(vexal.commands, (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(vexal.enabled, (std::vector<bool>{true, false, true}));  // RESET keeps the state
    EXPECT_TRUE(closeInTime(*effect).isOk());

    // A supplier engine that gives no context: the instance works without it.
    vexal_spatializer_control::reset();
    hooks = {};
    hooks.noContext = true;
    vexal_spatializer_control::setHooks(hooks);
    Instance instance = startInstance(k5Point1, kFrames);
    ASSERT_TRUE(instance.effect
                    ->setParameter(Parameter::make<Parameter::deviceDescription>(
                        std::vector<AudioDeviceDescription>{
                            AudioDeviceDescription{AudioDeviceType::OUT_SPEAKER, ""}}))
                    .isOk());
    EXPECT_EQ(kasoundsa_control::counters().deviceTypes, std::vector<unsigned>{2});
    std::vector<float> out;
    ASSERT_TRUE(instance.pass(constantBlock(kFrames, 6, 1.0f), &out));
    stopInstance(instance);
}

TEST_F(SpatializerTest, StatePropertiesFollowTheLastContext) {
    auto enable = [] {
        return ::android::base::GetProperty("persist.vendor.audio.spatializer.enable", "");
    };
    auto process = [] {
        return ::android::base::GetProperty("persist.vendor.audio.spatializer.process", "");
    };
    Instance a = startInstance(k5Point1, kFrames);
    EXPECT_EQ(enable(), "true");
    EXPECT_EQ(process(), "");
    std::vector<float> out;
    ASSERT_TRUE(a.pass(constantBlock(kFrames, 6, 1.0f), &out));
    EXPECT_EQ(process(), "true");
    Instance b = startInstance(k5Point1, kFrames);
    stopInstance(a);
    EXPECT_EQ(enable(), "true");  // b still plays
    EXPECT_EQ(process(), "true");
    stopInstance(b);
    EXPECT_EQ(enable(), "false");
    EXPECT_EQ(process(), "false");
}

TEST_F(SpatializerTest, SupplierEngineTakesTheContextBaseFromThePlugin) {
    // One set of the base classes in the process: the supplier's library defines none of its own.
    void* supplier = dlopen("libvexalspatializer_ext.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(supplier, nullptr);
    for (const char* symbol :
         {"_ZTVN4aidl3obt7effects16VxlEffectContextE", "_ZTVN4aidl3obt7effects10EffectImplE",
          "_ZN4aidl3obt7effects16VxlEffectContext22kBypassKorOnTinyVolumeE"}) {
        SCOPED_TRACE(symbol);
        EXPECT_NE(dlsym(plugin.handle, symbol), nullptr);
        EXPECT_EQ(dlsym(supplier, symbol), nullptr);
    }
    dlclose(supplier);
}

// A client that sends block after block, reads the output and wakes the data bit, but never reads
// a status record. The pass that finds the status queue full waits there for room; STOP must not
// wait with it, and the record of the block that pass took still goes out.
TEST_F(SpatializerTest, StopReturnsWhileAPassWaitsForRoomForItsStatus) {
    Instance instance = startInstance(k5Point1, kFrames);
    ASSERT_TRUE(instance.client && instance.client->valid());
    const std::vector<float> block = constantBlock(kFrames, 6, 0.5f);
    std::vector<float> out(kFrames * 2);
    bool inFlight = false;
    std::atomic<int> blocksBack{0};
    platform::test::LoopingThreads clientThreads;
    // Each block goes in once the output of the one before is back.
    clientThreads.run([&] {
        if (!inFlight && instance.send(block)) inFlight = true;
        if (instance.client->output().availableToRead() >= out.size() &&
            instance.client->receiveOutput(out.data(), out.size())) {
            inFlight = false;
            blocksBack++;
        }
        std::this_thread::yield();
    });
    // The first record fills the status queue; the second pass finds no room for its own.
    ASSERT_TRUE(eventually([&] { return blocksBack >= 2; }))
        << "the worker never processed two blocks";
    ASSERT_EQ(instance.client->status().availableToRead(), 1u);

    std::shared_ptr<IEffect> effect = instance.effect;
    EXPECT_TRUE(platform::test::returnsWithin("STOP while the client went on", [effect] {
        return effect->command(CommandId::STOP).isOk();
    }));
    clientThreads.stop();

    // Both blocks that were taken are reported, in order.
    for (int record = 0; record < 2; record++) {
        const std::optional<IEffect::Status> status = instance.client->receiveStatus();
        ASSERT_TRUE(status.has_value()) << "no status record for block " << record;
        EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(kFrames * 6));
        EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(kFrames * 2));
    }
    EXPECT_TRUE(closeInTime(*effect).isOk());
}

// A client that clears the data bit over and over takes the wakes meant for the worker, which
// then goes back to sleep. close, which keeps this worker, and the instance's end, which joins it
// (also without a close), must still return once the client stops.
TEST_F(SpatializerTest, EndingReturnsAfterAClientThatClearsTheDataBit) {
    using Ending = std::function<std::string(std::shared_ptr<IEffect>)>;
    const Torvane::Destroy destroy = plugin.destroyEffect;
    const struct {
        const char* name;
        Ending ending;
    } rows[] = {
        {"STOP, close and destroy",
         [destroy](std::shared_ptr<IEffect> effect) {
             if (!effect->command(CommandId::STOP).isOk()) return std::string("STOP");
             if (!effect->close().isOk()) return std::string("close");
             if (destroy(effect) != EX_NONE) return std::string("destroyEffect");
             return std::string();
         }},
        {"the last reference dropped while processing",
         [](std::shared_ptr<IEffect> effect) {
             effect.reset();
             return std::string();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Instance instance = startInstance(k5Point1, kFrames);
        ASSERT_TRUE(instance.client && instance.client->valid());
        // START's own wake sends the worker through one empty pass; then it sleeps on the word.
        std::atomic<uint32_t>* word = instance.client->status().getEventFlagWord();
        ASSERT_TRUE(eventually([&] { return word[1].load() == 1; })) << "the worker never slept";

        platform::test::LoopingThreads clientThreads;
        ASSERT_TRUE(platform::test::clearBitsOnEveryCpu(clientThreads, word, kDataBit))
            << "the client never ran";

        // The ending thread holds the only reference, so an instance's end runs there.
        EXPECT_EQ(platform::test::endBesideClient(
                      clientThreads,
                      [ending = row.ending, moved = std::move(instance.effect)]() mutable {
                          return ending(std::move(moved));
                      }),
                  "");
    }
}

}  // namespace
}  // namespace torvane_test
