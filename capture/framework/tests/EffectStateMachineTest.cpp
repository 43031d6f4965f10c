// The instance state machine and parameter dispatch, driven through IEffect.

#include <dirent.h>
#include <gtest/gtest.h>
#include <platform/LogCapture.h>
#include <sys/resource.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "CaptureFrameworkTestSupport.h"

namespace capture_framework_test {
namespace {

using ::aidl::android::media::audio::common::AudioDeviceDescription;
using ::aidl::android::media::audio::common::AudioDeviceType;
using ::aidl::android::media::audio::common::AudioMode;
using ::aidl::android::media::audio::common::AudioSource;

// Frame count and channel count used by every default open, for both input and output, so a
// default open is symmetric.
constexpr int64_t kFrames = 960;
constexpr int kChannels = 4;

// Expected result of one call: the binder exception code and the exact status message. The message
// is compared with EXPECT_STREQ, so it must match character for character.
struct Outcome {
    binder_exception_t exception;
    const char* message;  // "" for OK
};

// Checks both parts. The status description is streamed only to make a failing exception
// comparison readable.
void expectStatus(const ndk::ScopedAStatus& status, const Outcome& expected) {
    EXPECT_EQ(status.getExceptionCode(), expected.exception) << status.getDescription();
    EXPECT_STREQ(status.getMessage(), expected.message);
}

// Start names the state an instance is driven to before the action. Closed means opened and then
// closed, which the table expects to behave like INIT without a context.
enum class Start { Init, Idle, Processing, Closed };
enum class Action { Open, Close, StartCmd, StopCmd, ResetCmd, VendorCmd, Reopen };

std::shared_ptr<PassThroughEffect> makeEffect(EffectHooks hooks = {}) {
    return ndk::SharedRefBase::make<PassThroughEffect>(std::move(hooks));
}

// Drives a fresh instance to the requested start. Idle opens it, Processing opens and then sends
// START, and Closed opens and then closes. A failing ASSERT here only returns from this void
// helper, so the calling test keeps running and its own expectations fail too.
void bringTo(PassThroughEffect& effect, Start start) {
    IEffect::OpenEffectReturn ret;
    if (start == Start::Init) return;
    ASSERT_TRUE(
        effect.open(makeCommon(kFrames, kChannels, kFrames, kChannels), std::nullopt, &ret).isOk());
    if (start == Start::Processing) {
        ASSERT_TRUE(effect.command(CommandId::START).isOk());
    }
    if (start == Start::Closed) {
        ASSERT_TRUE(effect.close().isOk());
    }
}

// Starts from INIT so that a failed getState, already reported by the EXPECT, still returns a
// defined value.
State stateOf(PassThroughEffect& effect) {
    State state = State::INIT;
    EXPECT_TRUE(effect.getState(&state).isOk());
    return state;
}

// Runs one Action and returns its status unchecked, so the caller can compare it with the row's
// Outcome.
ndk::ScopedAStatus act(PassThroughEffect& effect, Action action) {
    IEffect::OpenEffectReturn ret;
    switch (action) {
        case Action::Open:
            return effect.open(makeCommon(kFrames, kChannels, kFrames, kChannels), std::nullopt,
                               &ret);
        case Action::Close:
            return effect.close();
        case Action::StartCmd:
            return effect.command(CommandId::START);
        case Action::StopCmd:
            return effect.command(CommandId::STOP);
        case Action::ResetCmd:
            return effect.command(CommandId::RESET);
        case Action::VendorCmd:
            // Sends an id outside the named commands. The table expects EX_ILLEGAL_ARGUMENT with
            // CommandIdNotSupported once the instance is open, and instanceNotOpen before that.
            return effect.command(static_cast<CommandId>(256));
        case Action::Reopen:
            return effect.reopen(&ret);
    }
    // Reached only if action holds a value outside the enum, because every listed case returns
    // above.
    return ndk::ScopedAStatus::ok();
}

struct Transition {
    const char* name;
    Start start;
    Action action;
    Outcome outcome;
    State end;
    int commandImplCalls;  // calls made by the action
    bool hasContext;       // after the action
};

class StateMachineTest : public ::testing::TestWithParam<Transition> {};

// The call counter is read after bringTo, so only the action's own calls are measured. For
// example, StartWhenIdle expects 1, while StartWhenProcessing expects 0 because a repeated START
// never reaches commandImpl.
TEST_P(StateMachineTest, Transition) {
    const Transition& t = GetParam();
    auto effect = makeEffect();
    bringTo(*effect, t.start);
    const int callsBefore = effect->mCommandImplCalls;

    expectStatus(act(*effect, t.action), t.outcome);

    EXPECT_EQ(stateOf(*effect), t.end);
    EXPECT_EQ(effect->mCommandImplCalls - callsBefore, t.commandImplCalls);
    EXPECT_EQ(effect->context() != nullptr, t.hasContext);
}

// Rows show the rules: a START, STOP or RESET whose target state already holds succeeds without
// calling commandImpl. Close from PROCESSING is refused and keeps the context. Close from INIT, or
// a second close, is accepted. Commands and reopen after close fail with no context.
const Transition kTransitions[] = {
    {"OpenFromInit", Start::Init, Action::Open, {EX_NONE, ""}, State::IDLE, 0, true},
    {"OpenWhenIdle", Start::Idle, Action::Open, {EX_NONE, ""}, State::IDLE, 0, true},
    {"OpenWhenProcessing",
     Start::Processing,
     Action::Open,
     {EX_NONE, ""},
     State::PROCESSING,
     0,
     true},
    {"OpenAfterClose", Start::Closed, Action::Open, {EX_NONE, ""}, State::IDLE, 0, true},
    {"StartWhenIdle", Start::Idle, Action::StartCmd, {EX_NONE, ""}, State::PROCESSING, 1, true},
    {"StartWhenProcessing",
     Start::Processing,
     Action::StartCmd,
     {EX_NONE, ""},
     State::PROCESSING,
     0,
     true},
    {"StartWhenInit",
     Start::Init,
     Action::StartCmd,
     {EX_ILLEGAL_STATE, "instanceNotOpen"},
     State::INIT,
     0,
     false},
    {"StopWhenProcessing", Start::Processing, Action::StopCmd, {EX_NONE, ""}, State::IDLE, 1, true},
    {"ResetWhenProcessing",
     Start::Processing,
     Action::ResetCmd,
     {EX_NONE, ""},
     State::IDLE,
     1,
     true},
    {"StopWhenIdle", Start::Idle, Action::StopCmd, {EX_NONE, ""}, State::IDLE, 0, true},
    {"ResetWhenIdle", Start::Idle, Action::ResetCmd, {EX_NONE, ""}, State::IDLE, 0, true},
    {"StopWhenClosed",
     Start::Closed,
     Action::StopCmd,
     {EX_ILLEGAL_STATE, "instanceNotOpen"},
     State::INIT,
     0,
     false},
    {"VendorCommandWhenIdle",
     Start::Idle,
     Action::VendorCmd,
     {EX_ILLEGAL_ARGUMENT, "CommandIdNotSupported"},
     State::IDLE,
     0,
     true},
    {"VendorCommandWhenInit",
     Start::Init,
     Action::VendorCmd,
     {EX_ILLEGAL_STATE, "instanceNotOpen"},
     State::INIT,
     0,
     false},
    {"CloseWhenIdle", Start::Idle, Action::Close, {EX_NONE, ""}, State::INIT, 0, false},
    {"CloseWhenProcessing",
     Start::Processing,
     Action::Close,
     {EX_ILLEGAL_STATE, "closeAtProcessing"},
     State::PROCESSING,
     0,
     true},
    {"CloseWhenInit", Start::Init, Action::Close, {EX_NONE, ""}, State::INIT, 0, false},
    {"CloseTwice", Start::Closed, Action::Close, {EX_NONE, ""}, State::INIT, 0, false},
    {"ReopenWhenIdle", Start::Idle, Action::Reopen, {EX_NONE, ""}, State::IDLE, 0, true},
    {"ReopenWhenProcessing",
     Start::Processing,
     Action::Reopen,
     {EX_NONE, ""},
     State::PROCESSING,
     0,
     true},
    {"ReopenWhenClosed",
     Start::Closed,
     Action::Reopen,
     {EX_ILLEGAL_STATE, "alreadyClosed"},
     State::INIT,
     0,
     false},
};

// The row name becomes the test name, so each name must be unique and valid as a gtest name.
INSTANTIATE_TEST_SUITE_P(Capture, StateMachineTest, ::testing::ValuesIn(kTransitions),
                         [](const auto& info) { return std::string(info.param.name); });

// A START while PROCESSING is a no-op that succeeds, while a close in PROCESSING is refused. The
// test checks that the first is logged at INFO and the second at ERROR under the framework tag.
TEST(StateMachineTest, NoOpPreconditionsAreInfoAndRefusalsAreErrors) {
    platform::ScopedLogCapture logs;
    auto effect = makeEffect();
    bringTo(*effect, Start::Processing);
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_FALSE(effect->close().isOk());
    const auto records = logs.records();
    // Returns the first captured record with the framework tag whose text contains the fragment,
    // or null if none does.
    const auto find = [&](const std::string& text) {
        for (const auto& r : records) {
            if (r.tag == "AHAL_EffectImpl" && r.text.find(text) != std::string::npos) return &r;
        }
        return static_cast<const platform::LogRecord*>(nullptr);
    };
    const auto* noOp = find("command: line");
    ASSERT_NE(noOp, nullptr);
    EXPECT_EQ(noOp->priority, ANDROID_LOG_INFO);
    // The no-op log line must name the condition that made the call return early.
    EXPECT_NE(noOp->text.find(" return with expr mState == State::PROCESSING"), std::string::npos)
        << noOp->text;
    const auto* refused = find("close: line");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->priority, ANDROID_LOG_ERROR);
    // Leaves the instance IDLE before the test ends.
    EXPECT_TRUE(effect->command(CommandId::STOP).isOk());
}

// Any pairing other than 32-bit float on both input and output is refused before a context is
// created. The state therefore stays INIT and mContextsCreated stays 0.
TEST(OpenTest, RefusesEverythingButFloatOnBothSides) {
    const std::pair<PcmType, PcmType> kRefused[] = {
        {PcmType::INT_16_BIT, PcmType::INT_16_BIT},
        {PcmType::FLOAT_32_BIT, PcmType::INT_16_BIT},
        {PcmType::INT_16_BIT, PcmType::FLOAT_32_BIT},
        {PcmType::INT_32_BIT, PcmType::INT_32_BIT},
    };
    for (const auto& [in, out] : kRefused) {
        auto effect = makeEffect();
        // Starts from a valid common and changes only the two PCM formats, so the refusal can come
        // only from the format check.
        Parameter::Common common = makeCommon(kFrames, kChannels, kFrames, kChannels);
        common.input.base.format.pcm = in;
        common.output.base.format.pcm = out;
        IEffect::OpenEffectReturn ret;
        expectStatus(effect->open(common, std::nullopt, &ret),
                     {EX_ILLEGAL_ARGUMENT, "dataMustBe32BitsFloat"});
        EXPECT_EQ(stateOf(*effect), State::INIT);
        EXPECT_EQ(effect->mContextsCreated, 0);
    }
}

// A failed open leaves the instance as it was: INIT and no context, so that the next open
// builds its context from its own common parameters.
TEST(OpenTest, FailureLeavesInitWithoutContext) {
    // Each row pairs a fault, either a hook setting or bad common parameters, with the status that
    // open must return.
    struct Row {
        const char* name;
        EffectHooks hooks;
        Parameter::Common common;
        bool withSpecific;
        Outcome outcome;
    };
    const Parameter::Common good = makeCommon(kFrames, kChannels, kFrames, kChannels);
    // Channel counts of 0 and frame counts of 0, -1 or 1<<40 all fail as nullContext, so the
    // context cannot be built from those values. The hook rows fail for other reasons and must
    // also leave no context.
    const Row kRows[] = {
        {"NullContext", {.nullContext = true}, good, false, {EX_NULL_POINTER, "nullContext"}},
        {"NoInputChannels",
         {},
         makeCommon(kFrames, 0, kFrames, kChannels),
         false,
         {EX_NULL_POINTER, "nullContext"}},
        {"NoOutputChannels",
         {},
         makeCommon(kFrames, kChannels, kFrames, 0),
         false,
         {EX_NULL_POINTER, "nullContext"}},
        {"ZeroFrameCount",
         {},
         makeCommon(0, kChannels, kFrames, kChannels),
         false,
         {EX_NULL_POINTER, "nullContext"}},
        {"NegativeFrameCount",
         {},
         makeCommon(kFrames, kChannels, -1, kChannels),
         false,
         {EX_NULL_POINTER, "nullContext"}},
        {"HugeFrameCount",
         {},
         makeCommon(int64_t{1} << 40, kChannels, kFrames, kChannels),
         false,
         {EX_NULL_POINTER, "nullContext"}},
        {"NoInterfaceVersion",
         {.failInterfaceVersion = true},
         good,
         false,
         {EX_UNSUPPORTED_OPERATION, "FailedToGetInterfaceVersion"}},
        {"SpecificRefused",
         {.failSetSpecific = true},
         good,
         true,
         {EX_ILLEGAL_ARGUMENT, "setSpecParamErr"}},
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        auto effect = makeEffect(row.hooks);
        IEffect::OpenEffectReturn ret;
        // Only the SpecificRefused row passes a specific parameter, an empty Parameter::Specific,
        // so that its hook has a value to refuse.
        const auto specific = row.withSpecific
                                  ? std::optional<Parameter::Specific>(Parameter::Specific{})
                                  : std::nullopt;
        expectStatus(effect->open(row.common, specific, &ret), row.outcome);
        EXPECT_EQ(stateOf(*effect), State::INIT);
        EXPECT_EQ(effect->context(), nullptr);
        // A failed open must hand out no status queue file descriptors.
        EXPECT_TRUE(ret.statusMQ.handle.fds.empty()) << "no queue handed out";
        // destroyEffect accepts the instance because the failed open left it in INIT.
        EXPECT_EQ(destroyEffect(effect), EX_NONE);

        // The next open, with good parameters and no fault, uses them.
        effect->mHooks = {};
        // Uses values different from the failed open (480 frames, 2 channels). Reading back
        // exactly these shows that no stale context or parameters survived the failure.
        const Parameter::Common next = makeCommon(480, 2, 480, 2);
        ASSERT_TRUE(effect->open(next, std::nullopt, &ret).isOk());
        Parameter got;
        ASSERT_TRUE(effect
                        ->getParameter(
                            Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common), &got)
                        .isOk());
        EXPECT_EQ(got.get<Parameter::common>(), next);
        // A specific parameter refused during the failed open must not be kept.
        EXPECT_FALSE(effect->mSpecific.has_value());
    }
}

// A specific parameter given to open is stored and then reported back under the specific tag.
TEST(OpenTest, SpecificParameterIsAppliedAtOpen) {
    auto effect = makeEffect();
    IEffect::OpenEffectReturn ret;
    Parameter::Specific specific;
    specific.get<Parameter::Specific::vendorEffect>();
    ASSERT_TRUE(
        effect->open(makeCommon(kFrames, kChannels, kFrames, kChannels), specific, &ret).isOk());
    EXPECT_TRUE(effect->mSpecific.has_value());
    Parameter got;
    ASSERT_TRUE(
        effect->getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(), &got).isOk());
    EXPECT_EQ(got.getTag(), Parameter::specific);
}

// Each common parameter set while IDLE is read back unchanged, using its own tag as the common id.
TEST(ParameterTest, CommonParametersRoundTrip) {
    auto effect = makeEffect();
    bringTo(*effect, Start::Idle);

    AudioDeviceDescription mic;
    mic.type = AudioDeviceType::IN_MICROPHONE;
    Parameter::VolumeStereo volume;
    volume.left = 0.25f;
    volume.right = 0.5f;
    const Parameter kParams[] = {
        Parameter::make<Parameter::deviceDescription>(std::vector{mic}),
        Parameter::make<Parameter::mode>(AudioMode::IN_CALL),
        Parameter::make<Parameter::source>(AudioSource::MIC),
        Parameter::make<Parameter::volumeStereo>(volume),
        Parameter::make<Parameter::common>(makeCommon(kFrames, kChannels, kFrames, kChannels)),
    };
    for (const Parameter& param : kParams) {
        // The trace carries the parameter text, so a failure names the tag that broke.
        SCOPED_TRACE(param.toString());
        ASSERT_TRUE(effect->setParameter(param).isOk());
        Parameter got;
        ASSERT_TRUE(
            effect
                ->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(param.getTag()), &got)
                .isOk());
        EXPECT_EQ(got, param);
    }
}

// Refusals while IDLE and then after close. Each refused call must return the exact exception and
// message listed.
TEST(ParameterTest, Refusals) {
    auto effect = makeEffect();
    bringTo(*effect, Start::Idle);
    Parameter got;

    expectStatus(effect->setParameter(Parameter::make<Parameter::offload>(true)),
                 {EX_ILLEGAL_ARGUMENT, "ParameterNotSupported"});
    expectStatus(effect->getParameter(
                     Parameter::Id::make<Parameter::Id::commonTag>(Parameter::offload), &got),
                 {EX_ILLEGAL_ARGUMENT, "CommonParamNotSupported"});
    expectStatus(effect->getParameterCommon(Parameter::offload, &got),
                 {EX_ILLEGAL_ARGUMENT, "tagNotSupported"});
    // Nothing specific set yet: the effect refuses, the framework wraps its word.
    expectStatus(effect->getParameter(Parameter::Id::make<Parameter::Id::vendorEffectTag>(), &got),
                 {EX_ILLEGAL_ARGUMENT, "SpecParamNotSupported"});
    // A common parameter with 16-bit PCM is refused, matching the float-only rule that open
    // applies.
    expectStatus(effect->setParameter(Parameter::make<Parameter::common>(
                     makeCommon(kFrames, kChannels, kFrames, kChannels, PcmType::INT_16_BIT))),
                 {EX_ILLEGAL_ARGUMENT, "setCommFailed"});
    // Zero input channels, zero frames and an output frame count of 1<<62 are each refused as
    // setCommFailed.
    for (const Parameter::Common& refused :
         {makeCommon(kFrames, 0, kFrames, 2), makeCommon(0, kChannels, kFrames, kChannels),
          makeCommon(kFrames, kChannels, int64_t{1} << 62, kChannels)}) {
        expectStatus(effect->setParameter(Parameter::make<Parameter::common>(refused)),
                     {EX_ILLEGAL_ARGUMENT, "setCommFailed"});
    }

    // A refused common parameter changed nothing.
    ASSERT_TRUE(
        effect->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::common), &got)
            .isOk());
    // Still equals the common from bringTo, so none of the refused sets was partly applied.
    EXPECT_EQ(got.get<Parameter::common>(), makeCommon(kFrames, kChannels, kFrames, kChannels));

    // With no context after close, a set fails as nullContext, while a get reports EX_NULL_POINTER
    // with the CommonParamNotSupported message.
    ASSERT_TRUE(effect->close().isOk());
    expectStatus(effect->setParameter(Parameter::make<Parameter::mode>(AudioMode::NORMAL)),
                 {EX_NULL_POINTER, "nullContext"});
    expectStatus(
        effect->getParameter(Parameter::Id::make<Parameter::Id::commonTag>(Parameter::mode), &got),
        {EX_NULL_POINTER, "CommonParamNotSupported"});
}

// destroyEffect rejects null and any instance that is not in INIT, and a rejection leaves the
// instance working.
TEST(DestroyEffectTest, AcceptsOnlyClosedInstances) {
    EXPECT_EQ(destroyEffect(nullptr), EX_ILLEGAL_ARGUMENT);

    auto effect = makeEffect();
    // An instance that was never opened counts as closed.
    EXPECT_EQ(destroyEffect(effect), EX_NONE);
    bringTo(*effect, Start::Idle);
    EXPECT_EQ(destroyEffect(effect), EX_ILLEGAL_STATE);
    // Still usable.
    EXPECT_TRUE(effect->command(CommandId::START).isOk());
    EXPECT_EQ(destroyEffect(effect), EX_ILLEGAL_STATE);
    EXPECT_TRUE(effect->command(CommandId::STOP).isOk());
    EXPECT_TRUE(effect->close().isOk());
    EXPECT_EQ(destroyEffect(effect), EX_NONE);
}

// Every wake fails when the instance has no event flag: the commands and close report it.
TEST(EventFlagFailureTest, CommandsAndCloseReportFailedWake) {
    // Logs are captured to check the error recorded when the wake fails.
    platform::ScopedLogCapture logs;
    auto effect = makeEffect({.hideEventFlag = true});
    bringTo(*effect, Start::Idle);

    // START still moves the instance to PROCESSING; only the notification afterwards fails, so the
    // state changes even though the status is an error.
    expectStatus(effect->command(CommandId::START),
                 {EX_ILLEGAL_STATE, "notifyEventFlagNotEmptyFailed"});
    EXPECT_EQ(stateOf(*effect), State::PROCESSING);
    EXPECT_TRUE(logs.contains("AHAL_EffectImpl", ANDROID_LOG_ERROR, ": StatusEventFlag invalid"));
    // This close is refused with the state message, not the wake message, because the instance is
    // PROCESSING.
    expectStatus(effect->close(), {EX_ILLEGAL_STATE, "closeAtProcessing"});

    expectStatus(effect->command(CommandId::STOP),
                 {EX_ILLEGAL_STATE, "notifyEventFlagNotEmptyFailed"});
    EXPECT_EQ(stateOf(*effect), State::IDLE);

    // From IDLE the close itself completes and the state becomes INIT, but the failed wake is
    // reported and the context is kept. destroyEffect then accepts the instance because it is in
    // INIT.
    expectStatus(effect->close(), {EX_ILLEGAL_STATE, "notifyEventFlagNotEmptyFailed"});
    EXPECT_EQ(stateOf(*effect), State::INIT);
    EXPECT_NE(effect->context(), nullptr) << "the context stays after a failed close";
    EXPECT_EQ(destroyEffect(effect), EX_NONE);
    // The destructor ends the parked worker.
}

// With commandImpl failing, STOP still moves the instance to IDLE while reporting
// commandImplFailed, but START leaves it in IDLE.
TEST(CommandImplFailureTest, StartKeepsStateAndStopStillStops) {
    auto effect = makeEffect();
    bringTo(*effect, Start::Processing);
    effect->mHooks.failCommandImpl = true;
    expectStatus(effect->command(CommandId::STOP), {EX_ILLEGAL_STATE, "commandImplFailed"});
    EXPECT_EQ(stateOf(*effect), State::IDLE);
    expectStatus(effect->command(CommandId::START), {EX_ILLEGAL_STATE, "commandImplFailed"});
    EXPECT_EQ(stateOf(*effect), State::IDLE);
}

// Name of each thread of the process, with its thread id.
std::map<std::string, std::string> threadIdsByName() {
    std::map<std::string, std::string> ids;
    // Each entry under /proc/self/task is a directory named by a thread id, and its comm file
    // holds that thread's name.
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return ids;
    while (dirent* entry = readdir(dir)) {
        // Skips the . and .. entries.
        if (entry->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        // If two threads share a name, only the id read last is kept, so lookups by name assume
        // the worker's name is unique.
        ids[name] = entry->d_name;
    }
    closedir(dir);
    return ids;
}

std::set<std::string> threadNames() {
    std::set<std::string> names;
    for (const auto& [name, id] : threadIdsByName()) names.insert(name);
    return names;
}

// The nice value of a thread of this process (field 19 of its stat line), if it can be read.
std::optional<int> niceOfThread(const std::string& threadId) {
    std::ifstream statFile("/proc/self/task/" + threadId + "/stat");
    std::string line;
    std::getline(statFile, line);
    // The name in parentheses may itself contain spaces or ')', so the last ')' marks its end.
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    // Skips ") " so that the first field read is field 3.
    std::istringstream fields(line.substr(nameEnd + 2));
    std::string field;
    // i tracks the field number. A line that ends before field 19 gives nullopt.
    for (int i = 3; i <= 19 && fields >> field; ++i) {
        if (i == 19) return std::stoi(field);
    }
    return std::nullopt;
}

// Raising a thread's priority needs a privilege that a test machine may not grant.
bool canRaisePriority() {
    // Probes on a separate thread because on Linux setpriority with PRIO_PROCESS and 0 changes
    // only the calling thread. This leaves the test thread's own priority unchanged.
    bool allowed = false;
    std::thread probe(
        [&] { allowed = setpriority(PRIO_PROCESS, 0, EffectImpl::kWorkerPriority) == 0; });
    probe.join();
    return allowed;
}

// The worker names itself once it runs; wait for that (bounded only against a hang).
bool threadNamed(const std::string& name) {
    // Polls once per millisecond until the name appears or kTestWaitNs has passed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kTestWaitNs);
    while (threadNames().count(name) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// For each row, a worker thread appears after open, named by the effect name, "V" and the version
// cut to 14 characters. It runs at nice -19 when priority can be raised and is gone after close.
TEST(WorkerThreadTest, NamedByEffectNameAndVersionCutTo14CharactersAtPriorityMinus19) {
    struct Row {
        std::string effectName;
        int32_t version;
        std::string threadName;
    };
    // 'ImmersiveCapV2' is exactly 14 characters and kept whole. 'UVO Audio capture' is cut inside
    // the name, and 'LongEffectNamV10' loses its version digits.
    const Row kRows[] = {
        {"Copy", 2, "CopyV2"},
        {"ImmersiveCap", 2, "ImmersiveCapV2"},       // exactly 14
        {"UVO Audio capture", 2, "UVO Audio capt"},  // cut
        {"LongEffectNam", 10, "LongEffectNamV"},     // the version is cut off too
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.effectName);
        auto effect = makeEffect({.name = row.effectName, .interfaceVersion = row.version});
        // The name must be absent before open, so the later check finds this instance's worker.
        EXPECT_EQ(threadNames().count(row.threadName), 0u);
        bringTo(*effect, Start::Idle);
        // getEffectNameWithVersion returns the full string; only the thread name is cut.
        EXPECT_EQ(effect->getEffectNameWithVersion(),
                  row.effectName + "V" + std::to_string(row.version));
        EXPECT_TRUE(threadNamed(row.threadName));
        if (canRaisePriority()) {
            // Checked only when the probe could set kWorkerPriority, because otherwise the worker
            // could not have raised its priority either.
            EXPECT_EQ(niceOfThread(threadIdsByName()[row.threadName]), -19);
        }
        ASSERT_TRUE(effect->close().isOk());
        EXPECT_EQ(threadNames().count(row.threadName), 0u) << "close ends the worker";
    }
}

}  // namespace
}  // namespace capture_framework_test
