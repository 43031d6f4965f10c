#define LOG_TAG "AHAL_VxlKorHwEffectContext"

#include "helmsic/KorHwEffectContext.h"

#include <log/log.h>
#include <vexal/DspDriver.h>

#include <array>

#include "helmsic/VxlEffectKorHw.h"

namespace aidl::obt::effects {

namespace {

// The parameterized-off set: what the DSP module keeps while the chain is switched off by
// parameters rather than bypassed. Each is a single 0, except the processing mode.
constexpr std::array<int, 13> kOffCodes = {
    vexal::paramCode("deon"), vexal::paramCode("xvle"), vexal::paramCode("ieon"),
    vexal::paramCode("xvme"), vexal::paramCode("dom"),  vexal::paramCode("msce"),
    vexal::paramCode("miee"), vexal::paramCode("mdle"), vexal::paramCode("mdee"),
    vexal::paramCode("mave"), vexal::paramCode("mvbe"), vexal::paramCode("ngon"),
    vexal::paramCode("rvse")};
constexpr std::array<int, 10> kOffCodesAfter = {vexal::paramCode("ceon"), vexal::paramCode("geon"),
                                                vexal::paramCode("aoon"), vexal::paramCode("beon"),
                                                vexal::paramCode("vbm"),  vexal::paramCode("bexe"),
                                                vexal::paramCode("rsse"), vexal::paramCode("hpon"),
                                                vexal::paramCode("bmde"), vexal::paramCode("arde")};
constexpr int kCodeProcessingMode = vexal::paramCode("dom");
constexpr int kOffProcessingMode[3] = {0, 0, 1};

}  // namespace

KorHwEffectContext::KorHwEffectContext(const Parameter::Common& common, bool processData)
    : KorEffectContext(common, processData) {
    mEffectType = kKorHwEffectType;
    ALOGD("%s(): mSessionId=%d, mIoId=%d", __func__, mSessionId, mIoId);
}

KorHwEffectContext::~KorHwEffectContext() {
    ALOGD("%s()", __func__);
    // A context that was initialised and dropped without release still owns its engine.
    delete mEngine;
    mEngine = nullptr;
}

RetCode KorHwEffectContext::init() {
    ALOGD("%s()", __func__);
    mEngine = new vexal::VxlEffectKorHw();
    const RetCode ret = KorEffectContext::init();
    if (ret != RetCode::SUCCESS) {
        ALOGE("%s(): Fail to init and config the effect", __func__);
        delete mEngine;
        mEngine = nullptr;
        return ret;
    }
    if (mEngine->isOffload()) writeParameterizedOffSet();
    return RetCode::SUCCESS;
}

void KorHwEffectContext::writeParameterizedOffSet() {
    // Without mLock and without a commit: the driver guards its caches itself, and the set is
    // sent only when the chain is switched off by parameters.
    const int off = 0;
    for (int code : kOffCodes) {
        if (code == kCodeProcessingMode) {
            mEngine->setParam(vexal::kParamOffSet, code, kOffProcessingMode, 3);
        } else {
            mEngine->setParam(vexal::kParamOffSet, code, &off, 1);
        }
    }
    for (int code : kOffCodesAfter) mEngine->setParam(vexal::kParamOffSet, code, &off, 1);
}

void KorHwEffectContext::release() {
    ALOGD("%s()", __func__);
    KorEffectContext::release();
    // The base makes no engine call after its release, and the service's update pass returns
    // once it sees the context released: the engine can go without mLock.
    delete mEngine;
    mEngine = nullptr;
}

RetCode KorHwEffectContext::offload(bool flag) {
    ALOGD("%s(offload = %d)", __func__, flag);
    mIsOffloaded = flag;
    return RetCode::SUCCESS;
}

RetCode KorHwEffectContext::setOutputDevice(const std::vector<AudioDeviceDescription>& devices) {
    ALOGD("%s()", __func__);
    vexal::DspDriver::setOutputDevice(devices);
    return KorEffectContext::setOutputDevice(devices);
}

}  // namespace aidl::obt::effects
