#define LOG_TAG "AHAL_EffectImplObt"

#include <effect-impl/EffectImpl.h>
#include <utils/Errors.h>

#include <algorithm>
#include <ios>

namespace aidl::obt::effects {

using ::aidl::android::media::audio::common::PcmType;
using Flags = ::aidl::android::hardware::audio::effect::Flags;

namespace {

// Command names of the logs; the vendor range prints as the generated interface names it.
std::string commandName(EffectImpl::CommandId id) {
    const int32_t value = static_cast<int32_t>(id);
    switch (id) {
        case EffectImpl::CommandId::START:
            return "START";
        case EffectImpl::CommandId::STOP:
            return "STOP";
        case EffectImpl::CommandId::RESET:
            return "RESET";
        default:
            break;
    }
    if (value >= 256 && value <= 265) {
        return "VENDOR_COMMAND_" + std::to_string(value - 256);
    }
    return std::to_string(value);
}

}  // namespace

EffectImpl::~EffectImpl() {
    // A worker still running may be blocked on the context's event flag or about to take
    // mImplMutex: end its pass and join it while both still exist.
    // The event flag is the context's: without a context there is nothing to wake.
    endWorker(mImplContext && mProcessData ? mDataMqNotEmptyEf : 0);
    mImplContext.reset();
}

void EffectImpl::endWorker(uint32_t dataBit) {
    if (!mCreated) return;
    // Stopped before the wake, so that a pass ended by the wake does not start another one and
    // block in the wait again before the join. INIT before the wake: a pass waiting for room for
    // its record drops it only then. No virtual call here: the derived part may be gone.
    stopThread();
    mState = State::INIT;
    if (dataBit != 0 && mEventFlag) {
        const auto wake = [this, dataBit] { mEventFlag->wake(dataBit | kStatusMqNotFullBit); };
        wake();
        parkThread(wake);
    }
    destroyThread();
}

bool EffectImpl::decideProcessData() {
    if (mDescriptor == nullptr) return true;
    const Flags& flags = mDescriptor->common.flags;
    if (flags.hwAcceleratorMode == Flags::HardwareAccelerator::TUNNEL || flags.bypass) {
        return getEffectName() == "DiVorir";
    }
    return true;
}

ndk::ScopedAStatus EffectImpl::open(const Parameter::Common& common,
                                    const std::optional<Parameter::Specific>& specific,
                                    IEffect::OpenEffectReturn* ret) {
    LOG(DEBUG) << getEffectName() << "  " << __func__ << " sessionId " << common.session
               << " ioHandle " << common.ioHandle;
    OBT_RETURN_IF(common.input.base.format.pcm != common.output.base.format.pcm ||
                      common.input.base.format.pcm != PcmType::FLOAT_32_BIT,
                  EX_ILLEGAL_ARGUMENT, "dataMustBe32BitsFloat");

    std::unique_lock lock(mImplMutex);
    mCloseDone.wait(lock, [this] { return !mClosing; });
    OBT_RETURN_OK_IF(mState != State::INIT);

    mProcessData = decideProcessData();
    mImplContext = createContext(common, mProcessData);
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    OBT_RETURN_IF(!getInterfaceVersion(&mVersion).isOk(), EX_UNSUPPORTED_OPERATION,
                  "FailedToGetInterfaceVersion");
    mImplContext->mVersion = mVersion;
    mEventFlag = mImplContext->getStatusEventFlag();
    mDataMqNotEmptyEf = mVersion > 1 ? kDataMqNotEmptyBit : kDataMqNotEmptyBitV1;

    if (specific.has_value()) {
        OBT_RETURN_IF_ASTATUS_NOT_OK(setParameterSpecific(specific.value()), "setSpecParamErr");
    }

    mState = State::IDLE;
    if (mProcessData) {
        mEventFlag = mImplContext->getStatusEventFlag();
        mImplContext->dupeFmq(ret);
        OBT_RETURN_IF(createThread(getEffectName()) != RetCode::SUCCESS, EX_UNSUPPORTED_OPERATION,
                      "FailedToCreateWorker");
    } else {
        LOG(VERBOSE) << "open"
                     << " " << getEffectName() << " effect does not process data";
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::close() {
    {
        std::lock_guard lock(mImplMutex);
        OBT_RETURN_IF(mState == State::PROCESSING, EX_ILLEGAL_STATE, "closeAtProcessing");
        OBT_RETURN_OK_IF(mState == State::INIT);
        mState = State::INIT;
        mClosing = true;
    }
    // Whichever way close ends, a waiting open may go on afterwards.
    struct CloseDone {
        EffectImpl* self;
        ~CloseDone() {
            std::lock_guard lock(self->mImplMutex);
            self->mClosing = false;
            self->mCloseDone.notify_all();
        }
    } closeDone{this};

    OBT_RETURN_IF(notifyEventFlag(stateChangeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
                  "notifyEventFlagFailed");
    // The worker must be out of its pass before the context (its event flag and queues) goes away
    // below. A client that clears the bit the pass sleeps on (the data bit, or the status queue's
    // not-full bit) before the woken pass sees it would send the worker back to sleep on the one
    // wake, so the wake is repeated until the worker has left: a repeat costs nothing when nobody
    // interferes and keeps the event flag a plain shared word. A client that goes on clearing can
    // delay close while it does; none can hold it once it stops.
    parkThread([this] { notifyEventFlag(stateChangeBits()); });
    // The spatializer's worker stays, stopped, until the effect object is destroyed (its
    // destructor ends it); a later open finds it already created.
    const std::string name = getEffectName();
    const bool workerOutlivesClose = name == "Spatializer" || name == "kaSpatializer";
    if (!workerOutlivesClose) {
        OBT_RETURN_IF(destroyThread() != RetCode::SUCCESS, EX_UNSUPPORTED_OPERATION,
                      "FailedToDestroyWorker");
    }
    {
        std::lock_guard lock(mImplMutex);
        releaseContext();
        mImplContext.reset();
        // It belonged to the context just released.
        mEventFlag = nullptr;
    }
    LOG(DEBUG) << getEffectName() << "  " << __func__;
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::reopen(IEffect::OpenEffectReturn* ret) {
    std::lock_guard lock(mImplMutex);
    OBT_RETURN_IF(mState == State::INIT, EX_ILLEGAL_STATE, "alreadyClosed");
    LOG(DEBUG) << getEffectName() << "  " << __func__;
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    mImplContext->dupeFmqWithReopen(ret);
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::command(CommandId command) {
    std::lock_guard lock(mImplMutex);
    OBT_RETURN_IF(mState == State::INIT, EX_ILLEGAL_STATE, "instanceNotOpen");
    LOG(DEBUG) << getEffectName() << "  " << __func__
               << ": receive command: " << commandName(command) << " at state "
               << toString(mState.load());

    switch (command) {
        case CommandId::START:
            OBT_RETURN_OK_IF(mState == State::PROCESSING);
            OBT_RETURN_IF_ASTATUS_NOT_OK(commandImpl(command), "commandImplFailed");
            mState = State::PROCESSING;
            OBT_RETURN_IF(notifyEventFlag(stateChangeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
                          "notifyEventFlagFailed");
            startThread();
            break;
        case CommandId::STOP:
        case CommandId::RESET:
            OBT_RETURN_OK_IF(mState == State::IDLE);
            mState = State::IDLE;
            OBT_RETURN_IF(notifyEventFlag(stateChangeBits()) != RetCode::SUCCESS, EX_ILLEGAL_STATE,
                          "notifyEventFlagFailed");
            stopThread();
            OBT_RETURN_IF_ASTATUS_NOT_OK(commandImpl(command), "commandImplFailed");
            break;
        default:
            LOG(DEBUG) << getEffectName() << "  " << __func__ << " unsupported command "
                       << commandName(command);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "CommandIdNotSupported");
    }
    LOG(DEBUG) << getEffectName() << "  " << __func__
               << " transfer to state: " << toString(mState.load());
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::getState(State* state) {
    if (state == nullptr) {
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_NULL_POINTER, "nullState");
    }
    *state = mState.load();
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::commandImpl(CommandId command) {
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    if (command == CommandId::RESET) {
        mImplContext->resetBuffer();
    }
    return ndk::ScopedAStatus::ok();
}

std::shared_ptr<EffectContext> EffectImpl::createContext(const Parameter::Common& common,
                                                         bool processData) {
    return std::make_shared<EffectContext>(common, processData);
}

RetCode EffectImpl::releaseContext() {
    if (mImplContext) {
        mImplContext.reset();
    }
    return RetCode::SUCCESS;
}

RetCode EffectImpl::notifyEventFlag(uint32_t flag) {
    if (!mProcessData) {
        return RetCode::SUCCESS;
    }
    if (!mEventFlag) {
        LOG(ERROR) << getEffectName() << __func__ << ": StatusEventFlag invalid";
        return RetCode::EVENT_FLAG_FAILURE;
    }
    if (const ::android::status_t ret = mEventFlag->wake(flag); ret != ::android::OK) {
        LOG(ERROR) << getEffectName() << __func__ << ": wake failure with ret " << ret;
        return RetCode::EVENT_FLAG_FAILURE;
    }
    return RetCode::SUCCESS;
}

void EffectImpl::cleanUp() {
    command(CommandId::STOP);
    close();
}

EffectImpl::IEffect::Status EffectImpl::status(binder_status_t status, size_t consumed,
                                               size_t produced) {
    IEffect::Status ret;
    ret.status = status;
    ret.fmqConsumed = static_cast<int32_t>(consumed);
    ret.fmqProduced = static_cast<int32_t>(produced);
    return ret;
}

// Called on the worker. No allocation and no lock but mImplMutex; blocks only in the event-flag
// wait and, without mImplMutex, in the status write. Logs under the worker's name: the base
// destructor may end a pass after the derived part is gone.
void EffectImpl::process() {
    uint32_t efState = 0;
    if (!mEventFlag ||
        mEventFlag->wait(mDataMqNotEmptyEf, &efState, 0 /* no time limit */, true /* retry */) !=
            ::android::OK ||
        !(efState & mDataMqNotEmptyEf)) {
        LOG(ERROR) << mName << __func__ << ": StatusEventFlag - " << mEventFlag << " efState - "
                   << std::hex << efState;
        return;
    }

    std::shared_ptr<EffectContext::StatusMQ> statusMQ;
    IEffect::Status status;
    {
        std::lock_guard lock(mImplMutex);
        if (mState != State::PROCESSING) {
            LOG(DEBUG) << mName << " skip process in state: " << toString(mState.load());
            return;
        }
        if (!mImplContext) {
            OBT_LOG_FAILED_EXPR(ERROR, "\"!mImplContext\"") << ":"
                                                            << "nullContext";
            return;
        }
        statusMQ = mImplContext->getStatusFmq();
        auto inputMQ = mImplContext->getInputDataFmq();
        auto outputMQ = mImplContext->getOutputDataFmq();
        // A data queue dropped by a frame-size change: wait for the client's reopen.
        if (!statusMQ || !inputMQ || !outputMQ) {
            return;
        }

        const size_t workBufferSize = mImplContext->getWorkBufferSize();
        const size_t floats =
            std::min({inputMQ->availableToRead(), outputMQ->availableToWrite(), workBufferSize});
        if (floats == 0) {
            return;
        }
        float* buffer = mImplContext->getWorkBuffer();
        inputMQ->read(buffer, floats);
        status = effectProcessImpl(buffer, buffer, static_cast<int>(floats));
        const size_t produced =
            status.fmqProduced > 0
                ? std::min(static_cast<size_t>(status.fmqProduced), workBufferSize)
                : 0;
        if (produced > 0) {
            outputMQ->write(buffer, produced);
        }
    }
    // The queue stays alive through statusMQ.
    writeStatus(*statusMQ, status);
}

void EffectImpl::writeStatus(EffectContext::StatusMQ& statusMQ, const IEffect::Status& status) {
    // One attempt at a time (no read notification to wait for inside the queue), announced with
    // the queue's write notification when it lands. Between attempts the worker sleeps on the
    // not-full bit; a bit left set from earlier only costs one more look.
    while (!statusMQ.writeBlocking(&status, 1, 0 /* one attempt */, ::android::kFmqNotEmpty)) {
        // Only close and destruction give the record up: STOP and RESET leave the client free to
        // read on and START again.
        if (mState.load() == State::INIT) {
            LOG(ERROR) << mName << __func__
                       << ": status queue full, record dropped, effect consumed "
                       << status.fmqConsumed << " produced " << status.fmqProduced;
            return;
        }
        uint32_t efState = 0;
        const ::android::status_t ret =
            mEventFlag ? mEventFlag->wait(kStatusMqNotFullBit, &efState, 0 /* no time limit */,
                                          true /* retry */)
                       : ::android::NO_INIT;
        if (ret != ::android::OK) {
            LOG(ERROR) << mName << __func__ << ": wait for room failed with " << ret
                       << ", record dropped, effect consumed " << status.fmqConsumed << " produced "
                       << status.fmqProduced;
            return;
        }
    }
    LOG(VERBOSE) << mName << __func__ << ": done processing, effect consumed " << status.fmqConsumed
                 << " produced " << status.fmqProduced;
}

EffectImpl::IEffect::Status EffectImpl::effectProcessImpl(float* in, float* out, int samples) {
    for (int i = 0; i < samples; i++) {
        *out++ = *in++;
    }
    LOG(VERBOSE) << mName << __func__ << " done processing " << samples << " samples";
    return status(0, samples, samples);
}

ndk::ScopedAStatus EffectImpl::setParameter(const Parameter& param) {
    std::lock_guard lock(mImplMutex);
    LOG(VERBOSE) << getEffectName() << __func__ << " with: " << param.toString();

    const Parameter::Tag tag = param.getTag();
    switch (tag) {
        case Parameter::common:
        case Parameter::deviceDescription:
        case Parameter::mode:
        case Parameter::source:
        case Parameter::offload:
        case Parameter::volumeStereo:
            return setParameterCommon(param);
        case Parameter::specific:
            return setParameterSpecific(param.get<Parameter::specific>());
        default:
            LOG(DEBUG) << getEffectName() << "  " << __func__ << " unsupportedParameterTag "
                       << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "ParameterNotSupported");
    }
}

ndk::ScopedAStatus EffectImpl::setParameterCommon(const Parameter& param) {
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    LOG(VERBOSE) << getEffectName() << __func__ << param.toString();

    const Parameter::Tag tag = param.getTag();
    switch (tag) {
        case Parameter::common:
            OBT_RETURN_IF(
                mImplContext->setCommon(param.get<Parameter::common>()) != RetCode::SUCCESS,
                EX_ILLEGAL_ARGUMENT, "setCommFailed");
            break;
        case Parameter::deviceDescription:
            // Kept on one line: the logged expression is the macro argument's text, and a line
            // break after the parenthesis would put a blank into it.
            // clang-format off
            OBT_RETURN_IF(mImplContext->setOutputDevice(param.get<Parameter::deviceDescription>()) != RetCode::SUCCESS,
                          EX_ILLEGAL_ARGUMENT, "setDeviceFailed");
            // clang-format on
            break;
        case Parameter::mode:
            OBT_RETURN_IF(
                mImplContext->setAudioMode(param.get<Parameter::mode>()) != RetCode::SUCCESS,
                EX_ILLEGAL_ARGUMENT, "setModeFailed");
            break;
        case Parameter::source:
            OBT_RETURN_IF(
                mImplContext->setAudioSource(param.get<Parameter::source>()) != RetCode::SUCCESS,
                EX_ILLEGAL_ARGUMENT, "setSourceFailed");
            break;
        case Parameter::volumeStereo:
            OBT_RETURN_IF(mImplContext->setVolumeStereo(param.get<Parameter::volumeStereo>()) !=
                              RetCode::SUCCESS,
                          EX_ILLEGAL_ARGUMENT, "setVolumeStereoFailed");
            break;
        case Parameter::offload:
            OBT_RETURN_IF(
                mImplContext->setOffload(param.get<Parameter::offload>()) != RetCode::SUCCESS,
                EX_ILLEGAL_ARGUMENT, "setOffloadError");
            break;
        default:
            LOG(DEBUG) << getEffectName() << "  " << __func__ << " unsupportedParameterTag "
                       << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commonParamNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::getParameter(const Parameter::Id& id, Parameter* param) {
    if (param == nullptr) {
        return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_NULL_POINTER, "nullParam");
    }
    std::lock_guard lock(mImplMutex);
    LOG(VERBOSE) << getEffectName() << "  " << __func__ << id.toString();

    switch (id.getTag()) {
        case Parameter::Id::commonTag:
            OBT_RETURN_IF_ASTATUS_NOT_OK(
                getParameterCommon(id.get<Parameter::Id::commonTag>(), param),
                "CommonParamNotSupported");
            break;
        default: {
            Parameter::Specific specific;
            OBT_RETURN_IF_ASTATUS_NOT_OK(getParameterSpecific(id, &specific),
                                         "SpecParamNotSupported");
            param->set<Parameter::specific>(specific);
            break;
        }
    }
    LOG(VERBOSE) << getEffectName() << __func__ << id.toString() << param->toString();
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus EffectImpl::getParameterCommon(const Parameter::Tag& tag, Parameter* param) {
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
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
            LOG(DEBUG) << getEffectName() << "  " << __func__ << " unsupported tag "
                       << toString(tag);
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "tagNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

}  // namespace aidl::obt::effects

extern "C" binder_exception_t destroyEffect(
    const std::shared_ptr<::aidl::android::hardware::audio::effect::IEffect>& instanceSp) {
    using ::aidl::android::hardware::audio::effect::State;
    if (!instanceSp) {
        LOG(ERROR) << __func__ << " instance " << instanceSp.get() << " is null";
        return EX_NULL_POINTER;
    }
    State state = State::INIT;
    const ndk::ScopedAStatus status = instanceSp->getState(&state);
    if (!status.isOk() || state != State::INIT) {
        LOG(ERROR) << __func__ << " instance " << instanceSp.get()
                   << " in state: " << toString(state) << ", status: " << status.getDescription();
        return EX_ILLEGAL_STATE;
    }
    LOG(VERBOSE) << __func__ << " instance " << instanceSp.get() << " destroyed";
    return EX_NONE;
}
