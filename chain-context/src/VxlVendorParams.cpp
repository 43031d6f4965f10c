// The vendor parameter record of the processing-chain contexts and the base's own ids.
//
// Record: the platform's effect_param_t with psize always 4, so the id sits at 12 and the value
// at 16. Every size in it comes from the client, so each is checked against the bytes actually
// present before a handler sees a pointer.
#define LOG_TAG "AHAL_VxlEffectContext"

#include <korparamstorage/ParserBuffer.h>
#include <legacy-effect/EffectParamRecord.h>
#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace aidl::obt::effects {

namespace {

constexpr uint32_t kParamIdSize = sizeof(int32_t);

// Records are sized as int by the supplier's byte reader; a larger one is never framed.
bool fitsIntSize(const std::vector<uint8_t>& bytes) {
    return bytes.size() <= static_cast<size_t>(INT_MAX);
}

// Whether the buffer holds at least `n` more bytes (the reader's position moves past them).
bool skipBytes(vexal::ParserBuffer& reader, size_t n) {
    return reader.skip(static_cast<int>(n));
}

}  // namespace

RetCode VxlEffectContext::setParams(std::vector<uint8_t>& record) {
    // The id and the value must both be present: psize 4, then vsize bytes behind the id.
    platform::EffectParamView<uint8_t> parsed;
    const bool valid =
        fitsIntSize(record) &&
        platform::parseEffectParam(record, &parsed) == platform::EffectParamError::kNone &&
        parsed.header.psize == kParamIdSize;
    if (!valid) {
        VXL_LOGE("%s(): Invalid command data", __func__);
        return RetCode::ILLEGAL_PARAMETER;
    }
    const int status =
        setParamImpl(parsed.id, static_cast<uint32_t>(parsed.value.size()), parsed.value.data());
    if (status != 0) {
        VXL_LOGE("%s(): Invalid parameter, return code: %d", __func__, status);
        return RetCode::ILLEGAL_PARAMETER;
    }
    return RetCode::SUCCESS;
}

std::vector<uint8_t> VxlEffectContext::getParams(std::vector<uint8_t> request) {
    // The request's vsize is not examined: the handler's room is what the request holds.
    if (!fitsIntSize(request)) return request;
    const std::optional<platform::EffectParamHeader> header =
        platform::readEffectParamHeader(request);
    if (!header || header->psize != kParamIdSize) return request;
    const std::optional<int32_t> id = platform::readEffectParamId(request);
    if (!id) return request;

    VXL_LOGV("%s(): reqParam->psize=%d, reqParam->vsize=%d", __func__,
             static_cast<int>(header->psize), static_cast<int>(header->vsize));
    // The handler gets all the room behind the id, whatever vsize the client asked for.
    const uint32_t room = static_cast<uint32_t>(request.size() - platform::kEffectParamValueOffset);
    uint32_t vsize = room;
    const int32_t status =
        getParamImpl(*id, &vsize, request.data() + platform::kEffectParamValueOffset);
    platform::writeEffectParamHeader(request, {status, header->psize, vsize});

    const uint64_t replyLength = std::min<uint64_t>(
        request.size(), uint64_t{header->psize} + vsize + platform::kEffectParamHeaderBytes);
    request.resize(static_cast<size_t>(replyLength));
    return request;
}

int VxlEffectContext::setParamImpl(int id, uint32_t size, void* value) {
    VXL_LOGVV("%s()", __func__);
    int status;
    switch (id) {
        case EFFECT_PARAM_IO_HANDLE: {
            // The handle is one int32; a shorter value is refused rather than read past.
            if (value == nullptr || size < sizeof(int32_t)) {
                VXL_LOGE("%s() Invalid data for parameter EFFECT_PARAM_IO_HANDLE", __func__);
                status = -EINVAL;
                break;
            }
            int32_t ioHandle;
            memcpy(&ioHandle, value, sizeof(ioHandle));
            VXL_LOGVV("%s() received parameter EFFECT_PARAM_IO_HANDLE with IO handle %d", __func__,
                      ioHandle);
            if (ioHandle != mIoId) {
                mIoId = ioHandle;
                addPregainObserver();
                std::lock_guard lock(mLock);
                if (vexal::IEffectVxl* engine = engineLocked()) engine->clear();
            }
            status = 0;
            break;
        }
        case EFFECT_PARAM_SET_BYPASS:
            VXL_LOGVV("%s() received parameter EFFECT_PARAM_SET_BYPASS", __func__);
            status = setBypass(value, size);
            break;
        default:
            VXL_LOGE("%s() received unknown parameter %d", __func__, id);
            status = -ENOENT;
            break;
    }
    VXL_LOGVV("%s() returned %i", __func__, status);
    return status;
}

int VxlEffectContext::setBypass(void* value, uint32_t size) {
    bool valid = value != nullptr && size <= static_cast<uint32_t>(INT_MAX);
    if (valid) {
        vexal::ParserBuffer reader(value, static_cast<int>(size));
        valid = skipBytes(reader, sizeof(int32_t));
    }
    if (!valid) {
        VXL_LOGE("%s() Invalid data for parameter EFFECT_PARAM_SET_BYPASS", __func__);
        return -EINVAL;
    }
    int32_t bypass;
    memcpy(&bypass, value, sizeof(bypass));
    VXL_LOGVV("%s(bypass=%d)", __func__, bypass);
    std::lock_guard lock(mLock);
    mIsBypassRequested = bypass != 0;
    if (vexal::IEffectVxl* engine = engineLocked()) engine->setBypass(isBypassedLocked());
    return 0;
}

int VxlEffectContext::getParamImpl(int id, uint32_t* size, void* value) {
    VXL_LOGVV("%s()", __func__);
    int status;
    if ((id & 0xFF) != EFFECT_PARAM_VERSION) {
        VXL_LOGE("%s() called with invalid parameter id %d", __func__, id);
        status = -ENOENT;
    } else if (size == nullptr || (value == nullptr && *size != 0)) {
        VXL_LOGE("%s() Invalid data for parameter EFFECT_PARAM_VERSION", __func__);
        status = -EINVAL;
    } else {
        VXL_LOGVV("%s() requested parameter EFFECT_PARAM_VERSION", __func__);
        // The reply carries the whole room: the size stays as it came.
        int count = static_cast<int>(std::min<uint32_t>(*size / sizeof(int32_t), INT_MAX));
        std::lock_guard lock(mLock);
        vexal::IEffectVxl* engine = engineLocked();
        status = engine != nullptr
                     ? engine->getParam(vexal::kGlobalParamSet, vexal::paramCode("ver"),
                                        static_cast<int*>(value), &count)
                     : -ENODEV;
    }
    VXL_LOGVV("%s() returned %i", __func__, status);
    return status;
}

}  // namespace aidl::obt::effects
