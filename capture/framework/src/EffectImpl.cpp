#define LOG_TAG "AHAL_EffectImpl"

#include "capture-framework/EffectImpl.h"

#include <android-base/logging.h>
#include <cutils/trace.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace aidl::android::hardware::audio::effect {

using ::aidl::android::media::audio::common::PcmType;

namespace {

// A whole pass of the loop body as a trace section, when audio tracing is on.
class ScopedPassTrace {
  public:
    explicit ScopedPassTrace(const std::string& name)
        : mEnabled(atrace_is_tag_enabled(ATRACE_TAG_AUDIO) != 0) {
        if (mEnabled) atrace_begin(ATRACE_TAG_AUDIO, name.c_str());
    }
    ~ScopedPassTrace() {
        if (mEnabled) atrace_end(ATRACE_TAG_AUDIO);
    }
    ScopedPassTrace(const ScopedPassTrace&) = delete;
    ScopedPassTrace& operator=(const ScopedPassTrace&) = delete;

  private:
    const bool mEnabled;
};

}  // namespace

// A failed open after the context was made: log as a failed precondition, leave the instance
// as it was before open (INIT, no context), then answer.
#define ABANDON_OPEN_IF(expr, exception, message)                                            \
    do {                                                                                     \
        if (expr) {                                                                          \
            LOG(ERROR) << __func__ << ": line" << __LINE__ << " return with expr " << #expr; \
            abandonOpenLocked();                                                             \
            return ::ndk::ScopedAStatus::fromExceptionCodeWithMessage(exception, message);   \
        }                                                                                    \
    } while (0)

ndk::ScopedAStatus EffectImpl::open(const Parameter::Common& common,
                                    const std::optional<Parameter::Specific>& specific,
                                    OpenEffectReturn* ret) {
    // effect only supports 32-bit float
    RETURN_IF(common.input.base.format.pcm != common.output.base.format.pcm ||
                  common.input.base.format.pcm != PcmType::FLOAT_32_BIT,
              EX_ILLEGAL_ARGUMENT, "dataMustBe32BitsFloat");

    std::lock_guard openClose(mOpenCloseMutex);
    std::lock_guard lg(mImplMutex);
    RETURN_OK_IF(mState != State::INIT);

    mImplContext = createContext(common);
    ABANDON_OPEN_IF(!mImplContext || !mImplContext->isValid(), EX_NULL_POINTER, "nullContext");
    ABANDON_OPEN_IF(!getInterfaceVersion(&mVersion).isOk(), EX_UNSUPPORTED_OPERATION,
                    "FailedToGetInterfaceVersion");
    mImplContext->setVersion(mVersion);
    mEventFlag = mImplContext->getStatusEventFlag();
    mDataMqNotEmptyEf = mVersion >= 2 ? kEventFlagDataMqNotEmpty : kEventFlagNotEmpty;

    if (specific.has_value()) {
        ndk::ScopedAStatus status = setParameterSpecific(specific.value());
        if (!status.isOk()) {
            LOG(ERROR) << __func__ << ": line" << __LINE__
                       << " return with status: " << status.getDescription() << " setSpecParamErr";
            abandonOpenLocked();
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(status.getExceptionCode(),
                                                                    "setSpecParamErr");
        }
    }

    mState = State::IDLE;
    mImplContext->dupeFmq(ret);
    ABANDON_OPEN_IF(createThread(getEffectNameWithVersion(), kWorkerPriority) != RetCode::SUCCESS,
                    EX_UNSUPPORTED_OPERATION, "FailedToCreateWorker");
    LOG(INFO) << getEffectNameWithVersion() << " open";
    return ndk::ScopedAStatus::ok();
}

void EffectImpl::abandonOpenLocked() {
    // No worker has been started by this open, so nothing waits on the context's event flag.
    mState = State::INIT;
    releaseContext();
    mImplContext.reset();
}

ndk::ScopedAStatus EffectImpl::reopen(OpenEffectReturn* ret) {
    std::lock_guard lg(mImplMutex);
    RETURN_IF(mState == State::INIT, EX_ILLEGAL_STATE, "alreadyClosed");
    RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    RETURN_IF(mImplContext->dupeFmqWithReopen(ret) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
              "FailedToReopenFmq");
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::close() {
    // Held to the end, so that no open runs while the instance mutex is let go below.
    std::lock_guard openClose(mOpenCloseMutex);
    {
        std::lock_guard lg(mImplMutex);
        RETURN_IF(mState == State::PROCESSING, EX_ILLEGAL_STATE, "closeAtProcessing");
        RETURN_OK_IF(mState == State::INIT);
        mState = State::INIT;
    }

    // Without the instance mutex: a pass waiting for it can finish (it finds INIT) and the join
    // below cannot block on it. The wake ends a wait on the event flag, for input or for the
    // client's read of a status record.
    RETURN_IF(notifyEventFlag(passWakeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
              "notifyEventFlagNotEmptyFailed");
    // A client that clears the woken bit before the pass sees it would send the worker back to
    // sleep on the one wake, so the wake is repeated until the worker has left: a repeat costs
    // nothing when nobody interferes, keeps the event flag a plain shared word, and no timing of
    // the client can hold close once it stops.
    awaitWorkerExit([this] { notifyEventFlag(passWakeBits()); });
    RETURN_IF(destroyThread() != RetCode::SUCCESS, EX_UNSUPPORTED_OPERATION,
              "FailedToDestroyWorker");

    {
        std::lock_guard lg(mImplMutex);
        releaseContext();
        mImplContext.reset();
        // The flag belonged to the context; the worker that used it has been joined.
        mEventFlag = nullptr;
    }
    LOG(INFO) << getEffectNameWithVersion() << " close";
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::setParameter(const Parameter& param) {
    std::lock_guard lg(mImplMutex);
    LOG(VERBOSE) << getEffectNameWithVersion() << " " << __func__ << " with: " << param.toString();

    const Parameter::Tag tag = param.getTag();
    switch (tag) {
        case Parameter::common:
        case Parameter::deviceDescription:
        case Parameter::mode:
        case Parameter::source:
        case Parameter::volumeStereo:
            return setParameterCommon(param);
        case Parameter::specific:
            return setParameterSpecific(param.get<Parameter::specific>());
        default:
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__
                       << " unsupportedParameterTag " << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "ParameterNotSupported");
    }
}

ndk::ScopedAStatus EffectImpl::getParameter(const Parameter::Id& id, Parameter* param) {
    std::lock_guard lg(mImplMutex);
    RETURN_IF(param == nullptr, EX_ILLEGAL_ARGUMENT, "nullParam");
    switch (id.getTag()) {
        case Parameter::Id::commonTag: {
            RETURN_IF_ASTATUS_NOT_OK(getParameterCommon(id.get<Parameter::Id::commonTag>(), param),
                                     "CommonParamNotSupported");
            break;
        }
        default: {
            Parameter::Specific specific;
            RETURN_IF_ASTATUS_NOT_OK(getParameterSpecific(id, &specific), "SpecParamNotSupported");
            param->set<Parameter::specific>(specific);
            break;
        }
    }
    LOG(VERBOSE) << getEffectNameWithVersion() << " " << __func__ << id.toString() << " val "
                 << param->toString();
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::setParameterCommon(const Parameter& param) {
    RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");

    const Parameter::Tag tag = param.getTag();
    switch (tag) {
        case Parameter::common:
            RETURN_IF(mImplContext->setCommon(param.get<Parameter::common>()) != RetCode::SUCCESS,
                      EX_ILLEGAL_ARGUMENT, "setCommFailed");
            break;
        case Parameter::deviceDescription:
            RETURN_IF(mImplContext->setOutputDevice(param.get<Parameter::deviceDescription>()) !=
                          RetCode::SUCCESS,
                      EX_ILLEGAL_ARGUMENT, "setDeviceFailed");
            break;
        case Parameter::mode:
            RETURN_IF(mImplContext->setAudioMode(param.get<Parameter::mode>()) != RetCode::SUCCESS,
                      EX_ILLEGAL_ARGUMENT, "setModeFailed");
            break;
        case Parameter::source:
            RETURN_IF(
                mImplContext->setAudioSource(param.get<Parameter::source>()) != RetCode::SUCCESS,
                EX_ILLEGAL_ARGUMENT, "setSourceFailed");
            break;
        case Parameter::volumeStereo:
            RETURN_IF(mImplContext->setVolumeStereo(param.get<Parameter::volumeStereo>()) !=
                          RetCode::SUCCESS,
                      EX_ILLEGAL_ARGUMENT, "setVolumeStereoFailed");
            break;
        default:
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__
                       << " unsupportedParameterTag " << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commonParamNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::getParameterCommon(const Parameter::Tag& tag, Parameter* param) {
    RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    RETURN_IF(param == nullptr, EX_ILLEGAL_ARGUMENT, "nullParam");

    switch (tag) {
        case Parameter::common:
            param->set<Parameter::common>(mImplContext->getCommon());
            break;
        case Parameter::deviceDescription:
            param->set<Parameter::deviceDescription>(mImplContext->getOutputDevice());
            break;
        case Parameter::mode:
            param->set<Parameter::mode>(mImplContext->getAudioMode());
            break;
        case Parameter::source:
            param->set<Parameter::source>(mImplContext->getAudioSource());
            break;
        case Parameter::volumeStereo:
            param->set<Parameter::volumeStereo>(mImplContext->getVolumeStereo());
            break;
        default:
            LOG(DEBUG) << getEffectNameWithVersion() << " " << __func__ << " unsupported tag "
                       << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "tagNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::getState(State* state) {
    RETURN_IF(state == nullptr, EX_ILLEGAL_ARGUMENT, "nullState");
    *state = mState.load();
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::command(CommandId command) {
    std::lock_guard lg(mImplMutex);
    RETURN_IF(mState == State::INIT, EX_ILLEGAL_STATE, "instanceNotOpen");

    switch (command) {
        case CommandId::START:
            RETURN_OK_IF(mState == State::PROCESSING);
            RETURN_IF_ASTATUS_NOT_OK(commandImpl(command), "commandImplFailed");
            mState = State::PROCESSING;
            RETURN_IF(notifyEventFlag(passWakeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
                      "notifyEventFlagNotEmptyFailed");
            startThread();
            break;
        case CommandId::STOP:
        case CommandId::RESET:
            RETURN_OK_IF(mState == State::IDLE);
            mState = State::IDLE;
            RETURN_IF(notifyEventFlag(passWakeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
                      "notifyEventFlagNotEmptyFailed");
            stopThread();
            RETURN_IF_ASTATUS_NOT_OK(commandImpl(command), "commandImplFailed");
            break;
        default:
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << " commandId "
                       << toString(command) << " not supported";
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "CommandIdNotSupported");
    }
    LOG(VERBOSE) << getEffectNameWithVersion() << " " << __func__
                 << " transfer to state: " << toString(mState.load());
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::commandImpl(CommandId command) {
    RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    if (command == CommandId::RESET) {
        mImplContext->resetBuffer();
    }
    return ndk::ScopedAStatus::ok();
}

std::shared_ptr<EffectContext> EffectImpl::createContext(const Parameter::Common& common) {
    return std::make_shared<EffectContext>(1 /* statusDepth */, common);
}

RetCode EffectImpl::releaseContext() {
    mImplContext.reset();
    return RetCode::SUCCESS;
}

void EffectImpl::cleanUp() {
    command(CommandId::STOP);
    close();
}

RetCode EffectImpl::notifyEventFlag(uint32_t flag) {
    if (mEventFlag == nullptr) {
        LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << ": StatusEventFlag invalid";
        return RetCode::EVENT_FLAG_FAILURE;
    }
    if (const ::android::status_t ret = mEventFlag->wake(flag); ret != ::android::OK) {
        LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << ": wake failure with ret "
                   << ret;
        return RetCode::EVENT_FLAG_FAILURE;
    }
    return RetCode::SUCCESS;
}

IEffect::Status EffectImpl::status(binder_status_t status, size_t consumed, size_t produced) {
    IEffect::Status ret;
    ret.status = status;
    ret.fmqConsumed = static_cast<int32_t>(consumed);
    ret.fmqProduced = static_cast<int32_t>(produced);
    return ret;
}

std::string EffectImpl::getEffectNameWithVersion() {
    return getEffectName() + "V" + std::to_string(mVersion);
}

void EffectImpl::process() {
    // Runs on the worker thread. No allocation (but in error logs); locks: mImplMutex only;
    // system calls: the futex wait and wake of the event flag.
    ScopedPassTrace trace(workerName());

    // Waits without the instance mutex: STOP, RESET and close wake the flag, so a worker
    // blocked here always returns.
    ::android::hardware::EventFlag* const eventFlag = mEventFlag;
    uint32_t efState = 0;
    if (eventFlag == nullptr ||
        eventFlag->wait(mDataMqNotEmptyEf, &efState, 0 /* no timeout */, true /* retry */) !=
            ::android::OK ||
        !(efState & mDataMqNotEmptyEf)) {
        LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << ": StatusEventFlag - "
                   << eventFlag << " efState - " << std::hex << efState;
        return;
    }

    std::shared_ptr<EffectContext::StatusMQ> statusMQ;
    IEffect::Status status;
    {
        std::lock_guard lg(mImplMutex);
        if (mState != State::PROCESSING) {
            LOG(DEBUG) << getEffectNameWithVersion()
                       << " skip process in state: " << toString(mState.load());
            return;
        }
        if (!mImplContext) {
            LOG(ERROR) << __func__ << ": line" << __LINE__
                       << " return with expr !mImplContext nullContext";
            return;
        }
        statusMQ = mImplContext->getStatusFmq();
        const std::shared_ptr<EffectContext::DataMQ> inputMQ = mImplContext->getInputDataFmq();
        const std::shared_ptr<EffectContext::DataMQ> outputMQ = mImplContext->getOutputDataFmq();
        // A dropped queue waits for reopen.
        if (!statusMQ || !inputMQ || !outputMQ) {
            return;
        }

        float* const buffer = mImplContext->getWorkBuffer();
        // The work buffer bounds every read, whatever sizes the queues have reached.
        const size_t floatCount =
            std::min({inputMQ->availableToRead(), outputMQ->availableToWrite(),
                      mImplContext->getWorkBufferSize(), static_cast<size_t>(INT_MAX)});
        if (floatCount == 0) {
            return;
        }
        if (!inputMQ->read(buffer, floatCount)) {
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << " failed to read "
                       << floatCount << " floats";
            return;
        }
        status = effectProcessImpl(buffer, buffer, static_cast<int>(floatCount));
        // The step works in place on floatCount floats; it cannot hand back more than that.
        if (status.fmqProduced < 0 || static_cast<size_t>(status.fmqProduced) > floatCount) {
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << " produced "
                       << status.fmqProduced << " of " << floatCount << " floats, bounded";
            status.fmqProduced = std::clamp(status.fmqProduced, 0, static_cast<int>(floatCount));
        }
        if (status.fmqProduced > 0 && !outputMQ->write(buffer, status.fmqProduced)) {
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__ << " failed to write "
                       << status.fmqProduced << " floats";
        }
    }

    // The status record goes out without the instance mutex, so that no command waits on the
    // client. While the client leaves the previous record unread, the pass sleeps until the client
    // signals its read, however long that takes: a client that goes on reading across STOP and
    // START gets every record, and an instance at rest costs nothing. Commands also wake the read
    // bit, so that the pass looks at the state again; only close gives the record up, since
    // nobody reads it after that. The queue stays alive through statusMQ.
    uint32_t efRead = 0;
    while (!statusMQ->write(&status, 1)) {
        if (mState.load() == State::INIT) {
            LOG(WARNING) << getEffectNameWithVersion() << " " << __func__
                         << " status record dropped at close, client left it unread";
            return;
        }
        if (eventFlag->wait(::android::kFmqNotFull, &efRead, 0 /* no timeout */,
                            true /* retry */) != ::android::OK) {
            LOG(ERROR) << getEffectNameWithVersion() << " " << __func__
                       << " status record dropped, waiting for the client's read failed";
            return;
        }
    }
    eventFlag->wake(::android::kFmqNotEmpty);
}

IEffect::Status EffectImpl::effectProcessImpl(float* in, float* out, int samples) {
    if (samples > 0 && in != out) {
        std::memmove(out, in, static_cast<size_t>(samples) * sizeof(float));
    }
    return status(STATUS_OK, std::max(samples, 0), std::max(samples, 0));
}

}  // namespace aidl::android::hardware::audio::effect
