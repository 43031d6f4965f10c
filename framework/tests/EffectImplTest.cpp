// The effect instance driven through IEffect as the audio framework drives it.
#include <android-base/logging.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>
#include <platform/testing/Bounded.h>
#include <platform/testing/ThreadedTest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "BoundedClose.h"
#include "TestEffect.h"

namespace obt_test {
namespace {

// An instance together with the descriptors its open filled in, which TestClient attaches to.
struct Opened {
    std::shared_ptr<TestEffect> effect;
    IEffect::OpenEffectReturn ret;
};

// EXPECT is used rather than ASSERT because a gtest ASSERT cannot return from a function that
// returns a value; a failed open is recorded, and the caller gets empty descriptors.
Opened openEffect(TestEffectOptions options = {}, Parameter::Common common = stereoCommon(480)) {
    Opened opened{makeEffect(std::move(options)), {}};
    EXPECT_TRUE(opened.effect->open(common, std::nullopt, &opened.ret).isOk());
    return opened;
}

// Starts at PROCESSING. A failed getState is reported by the EXPECT, and the value returned is
// then whatever getState left in the variable.
State stateOf(IEffect& effect) {
    State state = State::PROCESSING;
    EXPECT_TRUE(effect.getState(&state).isOk());
    return state;
}

// One block through the worker: send, then the status record and the output it announces.
void roundTrip(TestClient& client, const std::vector<float>& block, uint32_t dataBit) {
    ASSERT_TRUE(client.send(block.data(), block.size(), dataBit));
    auto status = client.receiveStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->status, 0);
    // Consumed and produced count floats, so for pass-through both equal the block's size, for
    // example 960 for 480 stereo frames.
    EXPECT_EQ(status->fmqConsumed, static_cast<int32_t>(block.size()));
    EXPECT_EQ(status->fmqProduced, static_cast<int32_t>(block.size()));
    std::vector<float> out(block.size());
    ASSERT_TRUE(client.receiveOutput(out.data(), out.size()));
    // Pass-through returns the block float for float.
    EXPECT_EQ(out, block);
}

// Each block is offset by 1000 × its index, so a repeated or stale block would fail the
// comparison. 0x800 is passed as the data bit.
TEST(PassThroughTest, BlocksComeBackUnchangedWithOneStatusEach) {
    Opened o = openEffect();
    TestClient client(o.ret);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    for (int block = 0; block < 4; block++) {
        roundTrip(client, ramp(960, 1000.0f * block), 0x800);
    }
    // Exactly one record per block, so nothing is left over in the status queue.
    EXPECT_EQ(client.status().availableToRead(), 0u);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(o.effect->close().isOk());
}

TEST(PassThroughTest, OnePassMovesNoMoreThanTheOutputTakes) {
    // 960 floats in, room for 480 out: two passes of 480.
    Opened o = openEffect({}, makeCommon(480, kStereo, 240, kStereo));
    TestClient client(o.ret);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    const std::vector<float> block = ramp(960);
    // The whole 960-float block goes in at once, but the output queue holds only 240 stereo frames
    // = 480 floats, so a pass stops at that.
    ASSERT_TRUE(client.send(block.data(), block.size(), 0x800));
    std::vector<float> out(480);
    for (int pass = 0; pass < 2; pass++) {
        auto status = client.receiveStatus();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, (IEffect::Status{0, 480, 480}));
        ASSERT_TRUE(client.receiveOutput(out.data(), out.size()));
        // Pass 0 returns floats 0 to 479 of the block, and pass 1 returns floats 480 to 959.
        EXPECT_EQ(out,
                  std::vector<float>(block.begin() + 480 * pass, block.begin() + 480 * (pass + 1)));
        // After the first half is drained the client wakes the worker again; the second pass then
        // finds the remaining 480 floats and room for them.
        if (pass == 0) client.wake(0x800);
    }
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

TEST(PassThroughTest, ResetInProcessingDiscardsUnreadInputAndResetInIdleDoesNothing) {
    Opened o = openEffect();
    TestClient client(o.ret);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // START then STOP leaves the instance IDLE with its queues still there, so the write below
    // sits unread.
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
    // Written while stopped: nobody reads it until RESET throws it away.
    const std::vector<float> stale = ramp(960, -5000.0f);
    ASSERT_TRUE(client.input().write(stale.data(), stale.size()));
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // Counted after START, so only RESET's calls to commandImpl show in the difference.
    const int callsBefore = o.effect->commandImplCalls();
    // START woke the worker, which may already have moved the stale block; either way RESET
    // leaves the input queue empty.
    ASSERT_TRUE(o.effect->command(CommandId::RESET).isOk());
    EXPECT_EQ(client.input().availableToRead(), 0u);
    // RESET from PROCESSING calls commandImpl once and, as the state table shows, leaves the
    // instance IDLE.
    EXPECT_EQ(o.effect->commandImplCalls(), callsBefore + 1);
    ASSERT_TRUE(o.effect->command(CommandId::RESET).isOk());
    // The second RESET arrives in IDLE, where it returns OK without calling commandImpl.
    EXPECT_EQ(o.effect->commandImplCalls(), callsBefore + 1);
}

// Every row of the instance state table, from each state the row starts in.
TEST(StateMachineTest, EveryOperationFromEveryState) {
    using Op = std::function<ndk::ScopedAStatus(TestEffect&, IEffect::OpenEffectReturn*)>;
    // Every operation has the same shape so that rows can hold any of them; close and the commands
    // ignore the result argument.
    const Op open = [](TestEffect& e, IEffect::OpenEffectReturn* r) {
        return e.open(stereoCommon(480), std::nullopt, r);
    };
    const Op close = [](TestEffect& e, IEffect::OpenEffectReturn*) { return e.close(); };
    const Op reopen = [](TestEffect& e, IEffect::OpenEffectReturn* r) { return e.reopen(r); };
    // Takes a raw id so that values outside the named commands, such as 3, 256 and 265, can be
    // cast in.
    auto cmd = [](int32_t id) {
        return Op([id](TestEffect& e, IEffect::OpenEffectReturn*) {
            return e.command(static_cast<CommandId>(id));
        });
    };
    // from is the state prepared before run and to is the state read back afterwards. fillsResult
    // says whether ret got a status queue, and commandImplCalls is how often run reached
    // commandImpl.
    struct Row {
        State from;
        const char* op;
        Op run;
        binder_exception_t code;
        const char* message;
        State to;
        bool fillsResult;
        int commandImplCalls;
    };
    // Patterns in the table: a second open or a repeated START changes nothing and calls nothing.
    // close from PROCESSING is refused. Every command in INIT gets instanceNotOpen, vendor ids
    // included. STOP and RESET in IDLE do nothing. Ids 3, 256 and 265 get CommandIdNotSupported in
    // IDLE and PROCESSING alike. reopen hands out queues in IDLE and PROCESSING but not in INIT.
    const Row rows[] = {
        {State::INIT, "open", open, EX_NONE, "", State::IDLE, true, 0},
        {State::IDLE, "open", open, EX_NONE, "", State::IDLE, false, 0},
        {State::PROCESSING, "open", open, EX_NONE, "", State::PROCESSING, false, 0},
        {State::INIT, "close", close, EX_NONE, "", State::INIT, false, 0},
        {State::IDLE, "close", close, EX_NONE, "", State::INIT, false, 0},
        {State::PROCESSING, "close", close, EX_ILLEGAL_STATE, "closeAtProcessing",
         State::PROCESSING, false, 0},
        {State::INIT, "reopen", reopen, EX_ILLEGAL_STATE, "alreadyClosed", State::INIT, false, 0},
        {State::IDLE, "reopen", reopen, EX_NONE, "", State::IDLE, true, 0},
        {State::PROCESSING, "reopen", reopen, EX_NONE, "", State::PROCESSING, true, 0},
        {State::INIT, "START", cmd(0), EX_ILLEGAL_STATE, "instanceNotOpen", State::INIT, false, 0},
        {State::INIT, "STOP", cmd(1), EX_ILLEGAL_STATE, "instanceNotOpen", State::INIT, false, 0},
        {State::INIT, "VENDOR_COMMAND_0", cmd(256), EX_ILLEGAL_STATE, "instanceNotOpen",
         State::INIT, false, 0},
        {State::IDLE, "START", cmd(0), EX_NONE, "", State::PROCESSING, false, 1},
        {State::PROCESSING, "START", cmd(0), EX_NONE, "", State::PROCESSING, false, 0},
        {State::PROCESSING, "STOP", cmd(1), EX_NONE, "", State::IDLE, false, 1},
        {State::PROCESSING, "RESET", cmd(2), EX_NONE, "", State::IDLE, false, 1},
        {State::IDLE, "STOP", cmd(1), EX_NONE, "", State::IDLE, false, 0},
        {State::IDLE, "RESET", cmd(2), EX_NONE, "", State::IDLE, false, 0},
        {State::IDLE, "VENDOR_COMMAND_0", cmd(256), EX_ILLEGAL_ARGUMENT, "CommandIdNotSupported",
         State::IDLE, false, 0},
        {State::PROCESSING, "VENDOR_COMMAND_9", cmd(265), EX_ILLEGAL_ARGUMENT,
         "CommandIdNotSupported", State::PROCESSING, false, 0},
        {State::IDLE, "id 3", cmd(3), EX_ILLEGAL_ARGUMENT, "CommandIdNotSupported", State::IDLE,
         false, 0},
    };
    // A fresh instance per row, brought to the row's starting state by open and, for PROCESSING,
    // START.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(toString(row.from)) + " " + row.op);
        auto effect = makeEffect();
        IEffect::OpenEffectReturn first;
        if (row.from != State::INIT) {
            ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &first).isOk());
        }
        if (row.from == State::PROCESSING) {
            ASSERT_TRUE(effect->command(CommandId::START).isOk());
        }
        // The baseline is taken after the setup, so the START used to reach PROCESSING is not
        // counted.
        const int callsBefore = effect->commandImplCalls();
        IEffect::OpenEffectReturn ret;
        const ndk::ScopedAStatus status = row.run(*effect, &ret);
        EXPECT_EQ(status.getExceptionCode(), row.code);
        EXPECT_STREQ(status.getMessage(), row.message);
        EXPECT_EQ(stateOf(*effect), row.to);
        // A filled result is recognised by a status queue with grantors; an untouched one has
        // none.
        EXPECT_EQ(!ret.statusMQ.grantors.empty(), row.fillsResult);
        EXPECT_EQ(effect->commandImplCalls() - callsBefore, row.commandImplCalls);
        // Rows from INIT have no first descriptors to compare with.
        if (row.fillsResult && row.from != State::INIT) {
            // reopen without a frame change hands out the queues open handed out.
            EXPECT_EQ(ret.statusMQ, first.statusMQ);
            EXPECT_EQ(ret.inputDataMQ, first.inputDataMQ);
        }
        // Cleanup whose status is not checked. From INIT, STOP is refused and close succeeds
        // without a change, as the table shows; from the other states the pair ends in INIT.
        effect->command(CommandId::STOP);
        effect->close();
    }
}

// Every failure of the instance operations, each from the state that produces it.
TEST(EffectFailureTest, EveryFailureGivesItsCodeMessageAndState) {
    using Step = std::function<ndk::ScopedAStatus(TestEffect&)>;
    // A prepare step that leaves the instance as makeEffect made it, in INIT.
    const Step none = [](TestEffect&) { return ndk::ScopedAStatus::ok(); };
    const Step open = [](TestEffect& e) {
        IEffect::OpenEffectReturn r;
        return e.open(stereoCommon(480), std::nullopt, &r);
    };
    auto openWith = [](Parameter::Common common, std::optional<Parameter::Specific> specific) {
        return Step([common, specific](TestEffect& e) {
            IEffect::OpenEffectReturn r;
            return e.open(common, specific, &r);
        });
    };
    auto command = [](CommandId id) { return Step([id](TestEffect& e) { return e.command(id); }); };
    // Neither open's nor START's status is checked here; the row's expected state after run shows
    // whether this setup held.
    const Step openAndStart = [open](TestEffect& e) {
        open(e);
        return e.command(CommandId::START);
    };
    // Leaves the instance IDLE with no context, so the run reaches the branches that test the
    // context for null.
    const Step openAndDropContext = [open](TestEffect& e) {
        open(e);
        e.dropContext();
        return ndk::ScopedAStatus::ok();
    };
    const Step close = [](TestEffect& e) { return e.close(); };
    const Step reopen = [](TestEffect& e) {
        IEffect::OpenEffectReturn r;
        return e.reopen(&r);
    };
    // A context made without queues, so it has no event flag to notify.
    TestEffectOptions noEventFlag;
    noEventFlag.contextWithoutQueues = true;
    TestEffectOptions nullContext;
    nullContext.nullContext = true;
    TestEffectOptions noVersion;
    noVersion.versionFails = true;
    TestEffectOptions refusesSpecific;
    refusesSpecific.specificFailure = EX_ILLEGAL_ARGUMENT;
    TestEffectOptions engineFails;
    engineFails.commandImplFailure = EX_UNSUPPORTED_OPERATION;
    // A copy of engineFails whose failure is aimed at STOP.
    TestEffectOptions stopFails = engineFails;
    stopFails.failingCommand = CommandId::STOP;
    const Parameter::Specific specific =
        Parameter::Specific::make<Parameter::Specific::vendorEffect>();

    // prepare brings the instance to its starting state and its status is ignored. run is the
    // checked call, and state and hasContext are read after it.
    struct Row {
        const char* what;
        TestEffectOptions options;
        Step prepare;
        Step run;
        binder_exception_t code;
        const char* message;
        State state;
        bool hasContext;
    };
    // The table shows what failures leave behind. A failed version lookup or a refused specific
    // leaves INIT with a context already made. close without an event flag still reaches INIT, and
    // START without one still reaches PROCESSING. A failing STOP still leaves IDLE. 16-bit data
    // leaves no context at all.
    const Row rows[] = {
        {"open 16-bit input",
         {},
         none,
         openWith(makeCommon(480, kStereo, 480, kStereo, PcmType::INT_16_BIT), std::nullopt),
         EX_ILLEGAL_ARGUMENT,
         "dataMustBe32BitsFloat",
         State::INIT,
         false},
        {"open 16-bit both",
         {},
         none,
         openWith(makeCommon(480, kStereo, 480, kStereo, PcmType::INT_16_BIT, PcmType::INT_16_BIT),
                  std::nullopt),
         EX_ILLEGAL_ARGUMENT,
         "dataMustBe32BitsFloat",
         State::INIT,
         false},
        {"open without context", nullContext, none, open, EX_NULL_POINTER, "nullContext",
         State::INIT, false},
        {"open without version", noVersion, none, open, EX_UNSUPPORTED_OPERATION,
         "FailedToGetInterfaceVersion", State::INIT, true},
        {"open refusing specific", refusesSpecific, none, openWith(stereoCommon(480), specific),
         EX_ILLEGAL_ARGUMENT, "setSpecParamErr", State::INIT, true},
        {"close in processing",
         {},
         openAndStart,
         close,
         EX_ILLEGAL_STATE,
         "closeAtProcessing",
         State::PROCESSING,
         true},
        {"close without event flag", noEventFlag, open, close, EX_ILLEGAL_STATE,
         "notifyEventFlagFailed", State::INIT, true},
        {"reopen closed", {}, none, reopen, EX_ILLEGAL_STATE, "alreadyClosed", State::INIT, false},
        {"reopen without context",
         {},
         openAndDropContext,
         reopen,
         EX_NULL_POINTER,
         "nullContext",
         State::IDLE,
         false},
        {"command closed",
         {},
         none,
         command(CommandId::RESET),
         EX_ILLEGAL_STATE,
         "instanceNotOpen",
         State::INIT,
         false},
        {"START engine fails", engineFails, open, command(CommandId::START),
         EX_UNSUPPORTED_OPERATION, "commandImplFailed", State::IDLE, true},
        {"STOP engine fails", stopFails, openAndStart, command(CommandId::STOP),
         EX_UNSUPPORTED_OPERATION, "commandImplFailed", State::IDLE, true},
        {"START default commandImpl without context",
         {},
         openAndDropContext,
         command(CommandId::START),
         EX_NULL_POINTER,
         "commandImplFailed",
         State::IDLE,
         false},
        {"START without event flag", noEventFlag, open, command(CommandId::START), EX_ILLEGAL_STATE,
         "notifyEventFlagFailed", State::PROCESSING, true},
        {"unknown command",
         {},
         open,
         command(static_cast<CommandId>(3)),
         EX_ILLEGAL_ARGUMENT,
         "CommandIdNotSupported",
         State::IDLE,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto effect = makeEffect(row.options);
        row.prepare(*effect);
        const ndk::ScopedAStatus status = row.run(*effect);
        EXPECT_EQ(status.getExceptionCode(), row.code);
        EXPECT_STREQ(status.getMessage(), row.message);
        EXPECT_EQ(stateOf(*effect), row.state);
        // context() is read after run, so each row records whether the failed call still made or
        // kept a context.
        EXPECT_EQ(effect->context() != nullptr, row.hasContext);
    }
}

// Failed preconditions log their expression at verbose level, and failed status checks log the
// method name and message at error level; this capture keeps every priority.
TEST(EffectFailureTest, FailedChecksLogTheirExpressionAndStatus) {
    platform::ScopedLogCapture logs;
    auto effect = makeEffect();
    IEffect::OpenEffectReturn ret;
    EXPECT_FALSE(effect->command(CommandId::START).isOk());
    // The START refused in INIT logs the failed precondition's expression.
    EXPECT_TRUE(logs.contains("AHAL_EffectImplObt", ANDROID_LOG_VERBOSE,
                              " return with expr mState == State::INIT"));
    TestEffectOptions refuses;
    refuses.specificFailure = EX_ILLEGAL_ARGUMENT;
    auto refusing = makeEffect(refuses);
    EXPECT_FALSE(refusing
                     ->open(stereoCommon(480),
                            Parameter::Specific::make<Parameter::Specific::vendorEffect>(), &ret)
                     .isOk());
    // The error line must start with the method name, contain the status phrase with no space
    // right before "return", and end with the message; any other spacing of that format fails the
    // match.
    bool found = false;
    for (const auto& record : logs.records()) {
        if (record.priority == ANDROID_LOG_ERROR && record.text.rfind("open:", 0) == 0 &&
            record.text.find("return with status: ") != std::string::npos &&
            record.text.find(" return with status") == std::string::npos &&
            record.text.ends_with("setSpecParamErr")) {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// destroyEffect goes by the state alone: a never-opened instance and a closed one pass, IDLE and
// PROCESSING are refused, and null gets EX_NULL_POINTER.
TEST(DestroyEffectTest, AcceptsOnlyAClosedInstance) {
    auto effect = makeEffect();
    std::shared_ptr<IEffect> instance = effect;
    // A never-opened instance is in INIT and is accepted, and the lines below show it can still be
    // opened afterwards.
    EXPECT_EQ(destroyEffect(instance), EX_NONE);
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    EXPECT_EQ(destroyEffect(instance), EX_ILLEGAL_STATE);
    ASSERT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_EQ(destroyEffect(instance), EX_ILLEGAL_STATE);
    ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(effect->close().isOk());
    EXPECT_EQ(destroyEffect(instance), EX_NONE);
    EXPECT_EQ(destroyEffect(nullptr), EX_NULL_POINTER);
}

// The rows show the order of checks. Metadata tags are refused before the context is looked at, so
// even a closed instance gets ParameterNotSupported. Setting common values needs a context.
// Getting common from a closed instance gives EX_NULL_POINTER with the CommonParamNotSupported
// message.
TEST(ParameterDispatchTest, FailuresGiveTheirCodeAndMessage) {
    using Call = std::function<ndk::ScopedAStatus(TestEffect&)>;
    auto set = [](Parameter p) { return Call([p](TestEffect& e) { return e.setParameter(p); }); };
    auto getCommon = [](Parameter::Tag tag) {
        return Call([tag](TestEffect& e) {
            Parameter out;
            return e.getParameter(Parameter::Id::make<Parameter::Id::commonTag>(tag), &out);
        });
    };
    const Call getSpecific = [](TestEffect& e) {
        Parameter out;
        return e.getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(), &out);
    };
    struct Row {
        const char* what;
        bool open;
        Call call;
        binder_exception_t code;
        const char* message;
    };
    const Row rows[] = {
        {"sink metadata closed", false, set(Parameter::make<Parameter::sinkMetadata>()),
         EX_ILLEGAL_ARGUMENT, "ParameterNotSupported"},
        {"source metadata open", true, set(Parameter::make<Parameter::sourceMetadata>()),
         EX_ILLEGAL_ARGUMENT, "ParameterNotSupported"},
        {"common closed", false, set(Parameter::make<Parameter::common>(stereoCommon(480))),
         EX_NULL_POINTER, "nullContext"},
        {"mode closed", false,
         set(Parameter::make<Parameter::mode>(
             ::aidl::android::media::audio::common::AudioMode::IN_CALL)),
         EX_NULL_POINTER, "nullContext"},
        {"16-bit common", true,
         set(Parameter::make<Parameter::common>(
             makeCommon(480, kStereo, 480, kStereo, PcmType::INT_16_BIT))),
         EX_ILLEGAL_ARGUMENT, "setCommFailed"},
        {"common without output channels", true,
         set(Parameter::make<Parameter::common>(makeCommon(480, kStereo, 480, 0))),
         EX_ILLEGAL_ARGUMENT, "setCommFailed"},
        {"get offload", true, getCommon(Parameter::offload), EX_ILLEGAL_ARGUMENT,
         "CommonParamNotSupported"},
        {"get specific tag as common", true, getCommon(Parameter::specific), EX_ILLEGAL_ARGUMENT,
         "CommonParamNotSupported"},
        {"get common closed", false, getCommon(Parameter::common), EX_NULL_POINTER,
         "CommonParamNotSupported"},
        {"get specific refused", true, getSpecific, EX_UNSUPPORTED_OPERATION,
         "SpecParamNotSupported"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto effect = makeEffect();
        IEffect::OpenEffectReturn ret;
        // Only rows marked open get an open instance; the others test the closed, context-less
        // path.
        if (row.open) {
            ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
        }
        const ndk::ScopedAStatus status = row.call(*effect);
        EXPECT_EQ(status.getExceptionCode(), row.code);
        EXPECT_STREQ(status.getMessage(), row.message);
    }
}

// A context setter that refuses: -3 with the tag's message, and the precondition line quotes the
// refused call exactly as log readers match it.
TEST(ParameterDispatchTest, RefusedSettersGiveTheirMessageAndLogTheCall) {
    using ::aidl::android::media::audio::common::AudioMode;
    using ::aidl::android::media::audio::common::AudioSource;
    TestEffectOptions options;
    // Every context setter reports failure, so each row exercises the dispatch's refusal path.
    options.refusingSetters = true;
    Opened o = openEffect(options);
    // message is the status text, and expression is the refused call as the precondition log
    // quotes it.
    const struct {
        Parameter param;
        const char* message;
        const char* expression;
    } rows[] = {
        {Parameter::make<Parameter::deviceDescription>(), "setDeviceFailed",
         "mImplContext->setOutputDevice(param.get<Parameter::deviceDescription>()) != "
         "RetCode::SUCCESS"},
        {Parameter::make<Parameter::mode>(AudioMode::IN_CALL), "setModeFailed",
         "mImplContext->setAudioMode(param.get<Parameter::mode>()) != RetCode::SUCCESS"},
        {Parameter::make<Parameter::source>(AudioSource::MIC), "setSourceFailed",
         "mImplContext->setAudioSource(param.get<Parameter::source>()) != RetCode::SUCCESS"},
        {Parameter::make<Parameter::volumeStereo>(), "setVolumeStereoFailed",
         "mImplContext->setVolumeStereo(param.get<Parameter::volumeStereo>()) != "
         "RetCode::SUCCESS"},
        {Parameter::make<Parameter::offload>(true), "setOffloadError",
         "mImplContext->setOffload(param.get<Parameter::offload>()) != RetCode::SUCCESS"},
        {Parameter::make<Parameter::common>(
             makeCommon(480, kStereo, 480, kStereo, PcmType::INT_16_BIT)),
         "setCommFailed",
         "mImplContext->setCommon(param.get<Parameter::common>()) != RetCode::SUCCESS"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // A new capture per row, so a match cannot come from an earlier row's line.
        platform::ScopedLogCapture logs;
        const ndk::ScopedAStatus status = o.effect->setParameter(row.param);
        EXPECT_EQ(status.getExceptionCode(), EX_ILLEGAL_ARGUMENT);
        EXPECT_STREQ(status.getMessage(), row.message);
        bool found = false;
        for (const auto& record : logs.records()) {
            // The line must be the prefix, then some text, then the exact expression; the size
            // test below demands that the text in between is not empty.
            const std::string prefix = "setParameterCommon:";
            const std::string tail = std::string(" return with expr ") + row.expression;
            found |= record.tag == "AHAL_EffectImplObt" && record.priority == ANDROID_LOG_VERBOSE &&
                     record.text.starts_with(prefix) && record.text.ends_with(tail) &&
                     record.text.size() > prefix.size() + tail.size();  // the line number
        }
        EXPECT_TRUE(found);
    }
}

TEST(ParameterDispatchTest, CommonValuesGoToTheContextAndComeBack) {
    using ::aidl::android::media::audio::common::AudioDeviceDescription;
    using ::aidl::android::media::audio::common::AudioDeviceType;
    using ::aidl::android::media::audio::common::AudioMode;
    using ::aidl::android::media::audio::common::AudioSource;
    Opened o = openEffect();
    // Reads one common tag back through getParameter and expects that call to succeed.
    auto get = [&](Parameter::Tag tag) {
        Parameter out;
        EXPECT_TRUE(o.effect->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(tag), &out)
                        .isOk());
        return out;
    };
    // Unset values read back as the reserved invalid ones.
    EXPECT_EQ(get(Parameter::mode).get<Parameter::mode>(), AudioMode::SYS_RESERVED_INVALID);
    EXPECT_EQ(get(Parameter::source).get<Parameter::source>(), AudioSource::SYS_RESERVED_INVALID);

    AudioDeviceDescription speaker;
    speaker.type = AudioDeviceType::OUT_SPEAKER;
    // One value per settable common tag, each of which must read back equal to what was set.
    const std::vector<Parameter> values = {
        Parameter::make<Parameter::deviceDescription>(std::vector{speaker}),
        Parameter::make<Parameter::mode>(AudioMode::IN_COMMUNICATION),
        Parameter::make<Parameter::source>(AudioSource::MIC),
        Parameter::make<Parameter::volumeStereo>(Parameter::VolumeStereo{0.25f, 0.75f}),
        Parameter::make<Parameter::common>(makeCommon(480, kStereo, 480, kMono)),
    };
    for (const Parameter& value : values) {
        SCOPED_TRACE(value.toString());
        ASSERT_TRUE(o.effect->setParameter(value).isOk());
        // getTag on the set value gives the tag to ask for, so the value read back holds the same
        // union member.
        EXPECT_EQ(get(value.getTag()), value);
    }
    // offload is accepted but not read back, since getting it is refused, as the dispatch table
    // above shows.
    EXPECT_TRUE(o.effect->setParameter(Parameter::make<Parameter::offload>(true)).isOk());

    // A refused common parameter leaves the stored one as it was.
    EXPECT_FALSE(o.effect
                     ->setParameter(Parameter::make<Parameter::common>(
                         makeCommon(480, kStereo, 480, kStereo, PcmType::INT_16_BIT)))
                     .isOk());
    // The last accepted common, the one with the mono output, is still stored.
    EXPECT_EQ(get(Parameter::common).get<Parameter::common>(),
              makeCommon(480, kStereo, 480, kMono));

    const auto specific = Parameter::Specific::make<Parameter::Specific::vendorEffect>();
    // The specific value goes in under the specific tag and is read back through the vendor-effect
    // id.
    ASSERT_TRUE(o.effect->setParameter(Parameter::make<Parameter::specific>(specific)).isOk());
    Parameter out;
    ASSERT_TRUE(
        o.effect->getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(), &out).isOk());
    EXPECT_EQ(out, Parameter::make<Parameter::specific>(specific));
}

TEST(FrameCountChangeTest, Version2DropsOnlyTheChangedQueueAndReopenGivesANewOne) {
    Opened o = openEffect();
    TestClient client(o.ret);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // A full round trip comes first, so the change happens on a running stream.
    roundTrip(client, ramp(960), 0x800);

    // New input frame count only.
    ASSERT_TRUE(o.effect
                    ->setParameter(
                        Parameter::make<Parameter::common>(makeCommon(240, kStereo, 480, kStereo)))
                    .isOk());
    // Only the input's frame count changed: the input is dropped and the reopen bit is set, while
    // the output and the work buffer stay.
    EXPECT_TRUE(client.waitFor(kReopenBit));
    auto context = o.effect->context();
    EXPECT_EQ(context->getInputDataFmq(), nullptr);
    EXPECT_NE(context->getOutputDataFmq(), nullptr);
    // The buffer stays at 960 floats because the unchanged stereo output of 480 frames still needs
    // that many.
    EXPECT_EQ(context->getWorkBufferSize(), 960u);
    // Passes find a queue missing and skip: nothing is read, no status is posted.
    client.wake(0x800);

    IEffect::OpenEffectReturn reopened;
    ASSERT_TRUE(o.effect->reopen(&reopened).isOk());
    // Reopen keeps the status and output descriptors and gives a new input of 240 stereo frames =
    // 480 floats.
    EXPECT_EQ(reopened.statusMQ, o.ret.statusMQ);
    EXPECT_NE(reopened.inputDataMQ, o.ret.inputDataMQ);
    EXPECT_EQ(reopened.outputDataMQ, o.ret.outputDataMQ);
    // The client swaps in the new data queues, while its status queue stays the one first
    // attached.
    client.attachData(reopened);
    EXPECT_EQ(client.input().getQuantumCount(), 480u);
    // The next status record is the new block's: the skipped passes posted none.
    roundTrip(client, ramp(480, 77.0f), 0x800);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

// At version 1 the data bit is 0x1 and no reopen bit is set. The input queue object is kept, so a
// 960-float block sized for the old 480 frames still makes the round trip.
TEST(FrameCountChangeTest, Version1KeepsTheQueuesAndUsesDataBit1) {
    TestEffectOptions options;
    options.version = 1;
    Opened o = openEffect(options);
    EXPECT_EQ(o.effect->dataBit(), 0x1u);
    TestClient client(o.ret);
    auto inputBefore = o.effect->context()->getInputDataFmq();
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    ASSERT_TRUE(o.effect
                    ->setParameter(
                        Parameter::make<Parameter::common>(makeCommon(240, kStereo, 480, kStereo)))
                    .isOk());
    EXPECT_EQ(client.peekBits() & kReopenBit, 0u);
    EXPECT_EQ(o.effect->context()->getInputDataFmq(), inputBefore);
    roundTrip(client, ramp(960), 0x1);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

TEST(FrameCountChangeTest, WorkBufferHoldsQueuesRegrownBeforeReopen) {
    Opened o = openEffect();
    TestClient client(o.ret);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // Shrink (both queues dropped, work buffer 240), then grow before the client reopens.
    ASSERT_TRUE(
        o.effect->setParameter(Parameter::make<Parameter::common>(stereoCommon(120))).isOk());
    // 1920 stereo frames need 3840 floats, so the work buffer must have grown past the 240 it was
    // shrunk to.
    ASSERT_TRUE(
        o.effect->setParameter(Parameter::make<Parameter::common>(stereoCommon(1920))).isOk());
    IEffect::OpenEffectReturn reopened;
    ASSERT_TRUE(o.effect->reopen(&reopened).isOk());
    client.attachData(reopened);
    ASSERT_EQ(client.input().getQuantumCount(), 3840u);
    EXPECT_GE(o.effect->context()->getWorkBufferSize(), 3840u);
    // A full 3840-float block in one pass, which needs the regrown work buffer.
    roundTrip(client, ramp(3840), 0x800);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

// open with a channel-less output still succeeds but hands out no queue, not even the status
// queue, and START succeeds with nothing to wake.
TEST(RefusedCommonTest, QueuesOfRefusedParametersAreNeverHandedOut) {
    // No output channels: the context refuses the parameters and would make empty queues.
    Opened o = openEffect({}, makeCommon(480, kStereo, 480, 0));
    EXPECT_TRUE(o.ret.inputDataMQ.grantors.empty());
    EXPECT_TRUE(o.ret.statusMQ.grantors.empty());
    EXPECT_EQ(o.effect->context()->getInputDataFmq(), nullptr);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // Accepted parameters and a reopen give a working data path.
    ASSERT_TRUE(
        o.effect->setParameter(Parameter::make<Parameter::common>(stereoCommon(480))).isOk());
    IEffect::OpenEffectReturn reopened;
    ASSERT_TRUE(o.effect->reopen(&reopened).isOk());
    TestClient client(reopened);
    ASSERT_TRUE(client.valid());
    roundTrip(client, ramp(960), 0x800);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

// TUNNEL hardware mode or bypass gives no queues and no worker, while SIMPLE still processes. The
// name DiVorir processes data in both of those modes.
TEST(DataPathTest, TunnelOrBypassEffectsProcessNoDataUnlessNamedDiVorir) {
    struct Row {
        const char* name;
        Flags::HardwareAccelerator mode;
        bool bypass;
        bool processesData;
    };
    const Row rows[] = {
        {"Plain", Flags::HardwareAccelerator::NONE, false, true},
        {"Simple", Flags::HardwareAccelerator::SIMPLE, false, true},
        {"Tunnel", Flags::HardwareAccelerator::TUNNEL, false, false},
        {"Bypass", Flags::HardwareAccelerator::NONE, true, false},
        {"DiVorir", Flags::HardwareAccelerator::TUNNEL, false, true},
        {"DiVorir", Flags::HardwareAccelerator::NONE, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestEffectOptions options;
        options.name = row.name;
        options.hwMode = row.mode;
        options.bypass = row.bypass;
        Opened o = openEffect(options);
        // A data path shows as handed-out status queue grantors and as an existing worker.
        EXPECT_EQ(!o.ret.statusMQ.grantors.empty(), row.processesData);
        EXPECT_EQ(o.effect->hasWorker(), row.processesData);
        // Without a data path there is nothing to wake, and START still succeeds.
        EXPECT_TRUE(o.effect->command(CommandId::START).isOk());
        EXPECT_TRUE(o.effect->command(CommandId::STOP).isOk());
        EXPECT_TRUE(o.effect->close().isOk());
    }
}

// The names Spatializer and kaSpatializer keep their worker thread across close, and PassThrough
// ends it.
TEST(WorkerTest, SpatializerNamesKeepTheirWorkerAcrossClose) {
    const struct {
        const char* name;
        bool keeps;
    } rows[] = {{"Spatializer", true}, {"kaSpatializer", true}, {"PassThrough", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEffectOptions options;
        options.name = row.name;
        auto effect = makeEffect(options);
        std::thread::id firstWorker;
        // Two open-close cycles, so the second open must find the kept worker rather than start a
        // new one.
        for (int cycle = 0; cycle < 2; cycle++) {
            IEffect::OpenEffectReturn ret;
            ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
            if (cycle == 0) firstWorker = effect->workerId();
            // A new worker may reuse the id of a joined one, so only the kept one is compared.
            if (row.keeps) {
                EXPECT_EQ(effect->workerId(), firstWorker);
            }
            TestClient client(ret);
            ASSERT_TRUE(effect->command(CommandId::START).isOk());
            roundTrip(client, ramp(960, 10.0f * cycle), 0x800);
            ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
            // closeInTime is used because close waits for the worker's pass to end.
            ASSERT_TRUE(closeInTime(*effect).isOk());
            // After close, only the kept kinds still have a worker.
            EXPECT_EQ(effect->hasWorker(), row.keeps);
        }
    }
}

// The 20-letter name keeps its first 14 letters, ABCDEFGHIJKLMN, and the 13-letter kaSpatializer
// stays whole.
TEST(WorkerTest, ThreadNameIsTheEffectNameCutTo14Characters) {
    const struct {
        const char* name;
        const char* threadName;
    } rows[] = {{"kaSpatializer", "kaSpatializer"},
                {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMN"},
                {"Spatializer", "Spatializer"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TestEffectOptions options;
        options.name = row.name;
        Opened o = openEffect(options);
        TestClient client(o.ret);
        ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
        // A processed block means the worker has run at least one pass, after which its name is
        // recorded.
        roundTrip(client, ramp(960), 0x800);
        ASSERT_TRUE(o.effect->workerNameRecorded());
        EXPECT_EQ(o.effect->workerName(), row.threadName);
        ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
    }
}

// Passes wait at a gate until letOnePassThrough releases one, and passesAtGate counts how many
// have reached it.
TestEffectOptions gatedPasses() {
    TestEffectOptions options;
    options.gatedPasses = true;
    return options;
}

// A started instance whose second pass is held at the gate, past the loop's stop test: whatever
// ends the instance next cannot keep that pass from running. A block waits in the input queue
// without a wake.
class HeldPassTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
        // START's pass takes START's wake and finds nothing to move.
        o.effect->letOnePassThrough();
        // passesAtGate reaching 2 means the second pass is now waiting at the gate.
        ASSERT_TRUE(eventually([&] { return o.effect->passesAtGate() == 2; }));
        // Written without a wake, so only the held pass could take it.
        ASSERT_TRUE(client.input().write(block.data(), block.size()));
    }
    // Nothing of the block moved: all of it is still in the input, none is in the output, and
    // there is no record.
    void expectBlockUnread() {
        EXPECT_EQ(client.input().availableToRead(), block.size());
        EXPECT_EQ(client.output().availableToRead(), 0u);
        EXPECT_EQ(client.status().availableToRead(), 0u);
    }

    // Members are initialised in declaration order, so o is open before context, client and block
    // are built from it.
    Opened o = openEffect(gatedPasses());
    // Keeps the queues readable once the instance is gone.
    const std::shared_ptr<EffectContext> context = o.effect->context();
    TestClient client{o.ret};
    const std::vector<float> block = ramp(960);
};

TEST_F(HeldPassTest, PassWokenByTheTeardownSkipsInInitAndLeavesQueuedInputUnread) {
    // The last reference: the instance goes to INIT and wakes the waiting pass on its way out.
    o.effect.reset();
    // expectBlockUnread reads through context and client, which outlive the instance.
    expectBlockUnread();
}

TEST_F(HeldPassTest, PassThatFindsTheInstanceClosedLeavesQueuedInputUnread) {
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
    // close sets INIT and wakes, then waits for the worker, whose pass is still held.
    std::thread closer([&] { EXPECT_TRUE(closeInTime(*o.effect).isOk()); });
    // Waits until close has set INIT before releasing the pass, so the pass finds the instance
    // closed.
    EXPECT_TRUE(eventually([&] { return stateOf(*o.effect) == State::INIT; }));
    // The wakes end the pass's wait at once; it finds the instance closed.
    o.effect->letOnePassThrough();
    // close returns only after the released pass has ended.
    closer.join();
    // Two passes in all: START's and the held one.
    EXPECT_EQ(o.effect->passesDone(), 2);
    expectBlockUnread();
}

TEST_F(HeldPassTest, PassWokenByStopLeavesQueuedInputForTheNextStart) {
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
    // STOP's wake ends the pass's wait at once; it finds the instance stopped.
    o.effect->letOnePassThrough();
    // The held pass counts as done after STOP's wake.
    ASSERT_TRUE(eventually([&] { return o.effect->passesDone() == 2; }))
        << "the pass woken by STOP never ended";
    expectBlockUnread();

    // The first record after START is the one for the block queued before STOP.
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    // Releases the next held pass, which finds PROCESSING again and takes the queued block.
    o.effect->letOnePassThrough();
    const auto status = client.receiveStatus();
    ASSERT_TRUE(status.has_value()) << "no status record after START";
    const int32_t floats = static_cast<int32_t>(block.size());
    EXPECT_EQ(*status, (IEffect::Status{0, floats, floats}));
    std::vector<float> out(block.size());
    ASSERT_TRUE(client.receiveOutput(out.data(), out.size()));
    EXPECT_EQ(out, block);
    // Only one record: the queued block was reported once.
    EXPECT_EQ(client.status().availableToRead(), 0u);
    ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
}

TEST(StatusWriteTest, AClientThatStopsReadingStatusDoesNotBlockTheInstance) {
    // Captures errors, among them the dropped-record line checked at the end.
    platform::ScopedLogCapture logs(ANDROID_LOG_ERROR);
    Opened o = openEffect();
    TestClient client(o.ret);
    ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
    const std::vector<float> block = ramp(960);
    // The first block's record fills the one-record status queue and is never read; the second
    // block's pass finds no room for its record and waits for it.
    ASSERT_TRUE(client.leaveAPassWaitingForRoom(block, block.size(), block, block.size(), 0x800));
    // Neither STOP nor close waits with that pass; close makes it drop its record.
    EXPECT_TRUE(o.effect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(closeInTime(*o.effect).isOk());
    EXPECT_TRUE(logs.contains("AHAL_EffectImplObt", ANDROID_LOG_ERROR, "record dropped"));
}

// A client one block ahead: block a's record unread while block b's pass waits for room for its
// own. A STOP or RESET then leaves the worker asleep until something happens, and once the client
// reads on, both records come, in order; after START the stream goes on as before.
TEST(StatusWriteTest, AClientOneBlockAheadLosesNoRecordAcrossStopAndTheWorkerSleepsMeanwhile) {
    // The worker's thread name, used below to read its count of voluntary context switches.
    constexpr char kWorker[] = "OneBlockAhead";
    // Each pause command gets a fresh instance and three pause-and-resume cycles.
    for (const CommandId pause : {CommandId::STOP, CommandId::RESET}) {
        SCOPED_TRACE(toString(pause));
        TestEffectOptions options;
        options.name = kWorker;
        Opened o = openEffect(options);
        TestClient client(o.ret);
        ASSERT_TRUE(client.valid());
        const std::vector<float> a = ramp(960);
        const std::vector<float> b = ramp(480, 5000.0f);
        ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
        for (int cycle = 0; cycle < 3; cycle++) {
            SCOPED_TRACE(cycle);
            // Block a's record fills the status queue unread, and block b's pass waits for room
            // for its own.
            ASSERT_TRUE(client.leaveAPassWaitingForRoom(a, a.size(), b, b.size(), 0x800));
            platform::test::returnsWithin("the command while a pass waits for room",
                                          [&] { EXPECT_TRUE(o.effect->command(pause).isOk()); });
            // Measured in the first cycle only: one second of sleep after the command, counting
            // the worker's switches.
            if (cycle == 0) {
                // The command's own wake costs a look or two at most.
                const long before = platform::test::voluntaryContextSwitches(kWorker);
                // A negative count stops the test before the difference is taken.
                ASSERT_GE(before, 0);
                std::this_thread::sleep_for(std::chrono::seconds(1));
                const long wakeups = platform::test::voluntaryContextSwitches(kWorker) - before;
                EXPECT_LT(wakeups, kFewWakeupsASecond)
                    << "the worker woke " << wakeups << " times in a second with nothing to do";
            }
            const auto first = client.receiveStatus();
            ASSERT_TRUE(first.has_value()) << "no record for block a";
            EXPECT_EQ(*first, (IEffect::Status{0, 960, 960}));
            const auto second = client.receiveStatus();
            ASSERT_TRUE(second.has_value()) << "block b's record was lost";
            EXPECT_EQ(*second, (IEffect::Status{0, 480, 480}));
            // Only b's output is read here, and it must come back whole.
            std::vector<float> out(b.size());
            ASSERT_TRUE(client.receiveOutput(out.data(), out.size()));
            EXPECT_EQ(out, b);
            // Resumes for the next cycle, which sets up the same waiting pass again.
            ASSERT_TRUE(o.effect->command(CommandId::START).isOk());
        }
        ASSERT_TRUE(o.effect->command(CommandId::STOP).isOk());
        EXPECT_TRUE(closeInTime(*o.effect).isOk());
    }
}

// An effect on the framework's own loop body that leaves its worker to the base destructor.
class LeftToBaseEffect : public EffectImpl {
  public:
    // The death test's stderr pattern matches this name ahead of the dropped-record message.
    static constexpr char kName[] = "LeftToBase";
    LeftToBaseEffect() {
        // Points the base's descriptor and name pointers at this object's own members.
        mDescriptor = &mDesc;
        mEffectName = &mOwnName;
    }
    ndk::ScopedAStatus getDescriptor(Descriptor* desc) override {
        *desc = mDesc;
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus setParameterSpecific(const Parameter::Specific&) override {
        return ndk::ScopedAStatus::ok();
    }
    ndk::ScopedAStatus getParameterSpecific(const Parameter::Id&, Parameter::Specific*) override {
        // Refuses every specific get.
        return ndk::ScopedAStatus::fromExceptionCode(EX_UNSUPPORTED_OPERATION);
    }
    std::string getEffectName() override { return kName; }
    // Delegates to the base alone.
    RetCode releaseContext() override { return EffectImpl::releaseContext(); }

  private:
    Descriptor mDesc;
    const std::string mOwnName = kName;
};

// Destroyed while a pass waits for room for its record: the pass drops the record and logs it
// after the derived part is gone, and the instance still ends cleanly.
TEST(StatusWriteTest, AnEffectThatLeavesItsWorkerToTheBaseEndsWhileAPassWaitsForRoom) {
    // The threadsafe style re-executes the test binary to run the death test, which suits a test
    // that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each failing step exits with its own code from 2 to 5. Only an end that returned in time
    // exits with 0, and stderr must show the effect's name before the dropped-record line.
    EXPECT_EXIT(
        {
            // Errors reach stderr whatever EFFECT_LOG_LEVEL the run was given.
            android::base::SetMinimumLogSeverity(android::base::ERROR);
            std::shared_ptr<LeftToBaseEffect> effect = ndk::SharedRefBase::make<LeftToBaseEffect>();
            IEffect::OpenEffectReturn ret;
            if (!effect->open(stereoCommon(480), std::nullopt, &ret).isOk()) std::_Exit(2);
            TestClient client(ret);
            if (!client.valid() || !effect->command(CommandId::START).isOk()) std::_Exit(3);
            if (!client.leaveAPassWaitingForRoom(ramp(960), 960, ramp(480), 480, 0x800)) {
                std::_Exit(4);
            }
            // The client learnt that the pass is past its processing step through the queues'
            // shared memory, which a thread sanitizer cannot follow; a call that takes the
            // instance mutex after the pass let it go shows the sanitizer the same order.
            const auto commonId = Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common);
            Parameter common;
            if (!effect->getParameter(commonId, &common).isOk()) std::_Exit(5);
            platform::test::returnsWithin("the instance's end", [&] { effect.reset(); });
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "LeftToBase.*record dropped");
}

// Pauses close after it has set INIT and let go of the instance mutex, to let an open in.
class SlowCloseEffect : public TestEffect {
  public:
    using TestEffect::TestEffect;
    // Only the thread stored in mPausedThread stops here, and every other thread passes straight
    // through. The stop announces itself through mPaused and then waits on mResume.
    std::string getEffectName() override {
        if (std::this_thread::get_id() == mPausedThread.load()) {
            mPaused = true;
            mPaused.notify_all();
            mResume.wait(false);
        }
        return TestEffect::getEffectName();
    }
    // The thread allowed to pause, set by the closer before it calls close.
    std::atomic<std::thread::id> mPausedThread;
    std::atomic<bool> mPaused{false};
    std::atomic<bool> mResume{false};
};

// Checks that an open arriving while close is paused after setting INIT ends with IDLE, a context
// and working queues.
TEST(CloseOpenRaceTest, OpenDuringCloseEndsOpenWithAContext) {
    auto effect = ndk::SharedRefBase::make<SlowCloseEffect>();
    IEffect::OpenEffectReturn ret;
    ASSERT_TRUE(effect->open(stereoCommon(480), std::nullopt, &ret).isOk());
    std::thread closer([&] {
        effect->mPausedThread = std::this_thread::get_id();
        EXPECT_TRUE(effect->close().isOk());
    });
    // Close has set INIT and released the mutex; it now waits inside its name test.
    if (!eventually([&] { return effect->mPaused.load(); })) {
        ADD_FAILURE() << "close never reached its name test";
        effect->mResume = true;
        effect->mResume.notify_all();
        closer.join();
        return;
    }
    // The state is read while close is still paused.
    EXPECT_EQ(stateOf(*effect), State::INIT);
    IEffect::OpenEffectReturn reopened;
    std::thread opener(
        [&] { EXPECT_TRUE(effect->open(stereoCommon(480), std::nullopt, &reopened).isOk()); });
    // Give a racing open every chance to slip in before close goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    effect->mResume = true;
    effect->mResume.notify_all();
    closer.join();
    opener.join();
    // The open that came in during close prevails: the instance ends IDLE with a context.
    EXPECT_EQ(stateOf(*effect), State::IDLE);
    ASSERT_NE(effect->context(), nullptr);
    // The descriptors that the second open returned give a working data path.
    TestClient client(reopened);
    ASSERT_TRUE(client.valid());
    ASSERT_TRUE(effect->command(CommandId::START).isOk());
    roundTrip(client, ramp(960), 0x800);
    ASSERT_TRUE(effect->command(CommandId::STOP).isOk());
    ASSERT_TRUE(effect->close().isOk());
}

}  // namespace
}  // namespace obt_test
