// Exports destroyEffect, which accepts an instance for destruction only when it reports INIT. It
// frees nothing itself.
#define LOG_TAG "AHAL_EffectImpl"

// Compiled into each plug-in that links the framework, so that the plug-in exports it.

#include <android-base/logging.h>

#include "capture-framework/EffectImpl.h"

using aidl::android::hardware::audio::effect::IEffect;
using aidl::android::hardware::audio::effect::State;

extern "C" binder_exception_t destroyEffect(const std::shared_ptr<IEffect>& instanceSp) {
    if (!instanceSp) {
        LOG(ERROR) << __func__ << " nullptr instance";
        return EX_ILLEGAL_ARGUMENT;
    }
    State state = State::INIT;
    ndk::ScopedAStatus status = instanceSp->getState(&state);
    // A failed getState is also refused, so the INIT that `state` starts with cannot let an
    // unreadable instance through.
    if (!status.isOk() || state != State::INIT) {
        LOG(ERROR) << __func__ << " instance " << instanceSp.get()
                   << " in state: " << toString(state) << ", status: " << status.getDescription();
        return EX_ILLEGAL_STATE;
    }
    return EX_NONE;
}
