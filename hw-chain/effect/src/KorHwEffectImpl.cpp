// Implements an audio effect instance whose work is done by a context object, not by processing
// buffers. Commands, offload and vendor parameters are checked and forwarded to a single
// KorHwEffectContext held in mImplContext. createContext makes and initialises that context once
// and returns the existing one on later calls. Each forwarding method refuses with EX_NULL_POINTER
// until the context exists, and releaseContext or the destructor drop it. Vendor parameters travel
// as the raw bytes of a DefaultExtension inside a VendorExtension in both directions, so the
// context alone decides their layout.
#define LOG_TAG "AHAL_VxlKorHwEffectImpl"

#include "helmsic/KorHwEffectImpl.h"

#include <aidl/android/hardware/audio/effect/DefaultExtension.h>
#include <aidl/android/hardware/audio/effect/VendorExtension.h>
#include <log/log.h>
#include <vxl-context/VxlLog.h>

#include "helmsic/KorHwEffectContext.h"

namespace aidl::obt::effects {

using ::aidl::android::hardware::audio::effect::DefaultExtension;
using ::aidl::android::hardware::audio::effect::VendorExtension;

namespace {

// "VENDOR_COMMAND_0".."VENDOR_COMMAND_9" for the vendor range, else the number.
std::string commandText(EffectImpl::CommandId id) {
    const int32_t value = static_cast<int32_t>(id);
    // Example: 258 gives VENDOR_COMMAND_2, while 300 gives 300.
    if (value >= 256 && value <= 265) return "VENDOR_COMMAND_" + std::to_string(value - 256);
    return std::to_string(value);
}

}  // namespace

// Sets the base-class fields a new instance starts with: no context, state INIT, no data
// processing, the data-queue flag bit, and this effect's static descriptor and name.
KorHwEffectImpl::KorHwEffectImpl() {
    mVersion = 0;
    mDataMqNotEmptyEf = kDataMqNotEmptyBit;
    mState = State::INIT;
    mImplContext = nullptr;
    mProcessData = false;
    mDescriptor = &kDescriptor;
    mEffectName = &kEffectName;
    LOG(VERBOSE) << "KorHwEffectImpl";
}

KorHwEffectImpl::~KorHwEffectImpl() {
    cleanUp();
    mImplContext.reset();
}

KorHwEffectContext* KorHwEffectImpl::context() const {
    // Every context of this effect is made by createContext below.
    return static_cast<KorHwEffectContext*>(mImplContext.get());
}

ndk::ScopedAStatus KorHwEffectImpl::getDescriptor(Descriptor* desc) {
    OBT_RETURN_IF(desc == nullptr, EX_ILLEGAL_ARGUMENT, "Parameter:nullptr");
    LOG(DEBUG) << __func__ << kDescriptor.toString();
    *desc = kDescriptor;
    return ndk::ScopedAStatus::ok();
}

std::string KorHwEffectImpl::getEffectName() {
    return kEffectName;
}

ndk::ScopedAStatus KorHwEffectImpl::commandImpl(CommandId id) {
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    // The context's verdicts are not the instance's: its state follows the command regardless.
    switch (id) {
        case CommandId::START:
            context()->enable();
            break;
        case CommandId::STOP:
            context()->disable();
            break;
        case CommandId::RESET:
            context()->reset();
            break;
        default:
            // Any command other than START, STOP and RESET is refused with EX_ILLEGAL_ARGUMENT and
            // logged by its vendor name where it has one.
            ALOGE("%s(): commandId %s not supported", __func__, commandText(id).c_str());
            return ndk::ScopedAStatus::fromExceptionCodeWithMessage(EX_ILLEGAL_ARGUMENT,
                                                                    "commandIdNotSupported");
    }
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus KorHwEffectImpl::setParameter(const Parameter& param) {
    // Only offload is handled here, under mImplMutex; every other parameter tag goes to the base
    // EffectImpl::setParameter.
    if (param.getTag() != Parameter::offload) return EffectImpl::setParameter(param);
    std::lock_guard lock(mImplMutex);
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    context()->offload(param.get<Parameter::offload>());
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus KorHwEffectImpl::setParameterSpecific(const Parameter::Specific& specific) {
    OBT_RETURN_IF(specific.getTag() != Parameter::Specific::vendorEffect, EX_ILLEGAL_ARGUMENT,
                  "EffectNotSupported");
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");
    std::optional<DefaultExtension> extension;
    const auto& holder = specific.get<Parameter::Specific::vendorEffect>().extension;
    // A failed unpacking and an absent value are both refused with EX_ILLEGAL_ARGUMENT before the
    // context sees anything.
    OBT_RETURN_IF(holder.getParcelable(&extension) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
                  "getParcelableFailed");
    OBT_RETURN_IF(!extension.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableNull");
    // The bytes reach the context unchanged, and any result other than SUCCESS becomes
    // EX_ILLEGAL_ARGUMENT.
    OBT_RETURN_IF(context()->setParams(extension->bytes) != RetCode::SUCCESS, EX_ILLEGAL_ARGUMENT,
                  "paramNotSupported");
    return ndk::ScopedAStatus::ok();
}

ndk::ScopedAStatus KorHwEffectImpl::getParameterSpecific(const Parameter::Id& id,
                                                         Parameter::Specific* specific) {
    OBT_RETURN_IF(specific == nullptr, EX_NULL_POINTER, "nullPtr");
    OBT_RETURN_IF(id.getTag() != Parameter::Id::vendorEffectTag, EX_ILLEGAL_ARGUMENT, "wrongIdTag");
    std::optional<DefaultExtension> request;
    const auto& holder = id.get<Parameter::Id::vendorEffectTag>().extension;
    OBT_RETURN_IF(holder.getParcelable(&request) != STATUS_OK, EX_ILLEGAL_ARGUMENT,
                  "getIdParcelableFailed");
    OBT_RETURN_IF(!request.has_value(), EX_ILLEGAL_ARGUMENT, "parcelableIdNull");
    // The request is unpacked and checked before the context, so a malformed id is refused even
    // when there is no context.
    OBT_RETURN_IF(!mImplContext, EX_NULL_POINTER, "nullContext");

    DefaultExtension reply;
    // The context's reply bytes, whatever their length, are returned as they are, wrapped the same
    // way the request arrived.
    reply.bytes = context()->getParams(request->bytes);
    VendorExtension extension;
    extension.extension.setParcelable(reply);
    *specific = Parameter::Specific::make<Parameter::Specific::vendorEffect>(std::move(extension));
    return ndk::ScopedAStatus::ok();
}

std::shared_ptr<EffectContext> KorHwEffectImpl::createContext(const Parameter::Common& common,
                                                              bool /*processData*/) {
    // A second call returns the existing context and ignores the new common parameters.
    if (mImplContext) {
        VXL_LOGD("%s(): context already exists", __func__);
        return mImplContext;
    }
    // The hardware chain's context always counts as processing data: nothing reads its queues.
    auto created = std::make_shared<KorHwEffectContext>(common, true);
    // The context is held before init; on failure it is dropped again, so no uninitialised context
    // stays behind and nullptr is returned.
    mImplContext = created;
    if (created->init() != RetCode::SUCCESS) {
        ALOGE("%s(): Fail to initialize context", __func__);
        mImplContext.reset();
        return nullptr;
    }
    return mImplContext;
}

// Releases and drops the context if there is one; calling with none, or calling twice, still
// reports SUCCESS.
RetCode KorHwEffectImpl::releaseContext() {
    if (mImplContext) {
        context()->release();
        mImplContext.reset();
    }
    return RetCode::SUCCESS;
}

}  // namespace aidl::obt::effects
