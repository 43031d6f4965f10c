// The media-service link, the pregain observer and the callback objects of the context base.
//
// The callback objects refer to the context weakly: the service and the synchroniser may keep
// them (and call them) after the context is gone, and then they do nothing.
#define LOG_TAG "AHAL_VxlEffectContext"

#include <vxl-context/VxlEffectContext.h>
#include <vxl-context/VxlLog.h>

#include <cerrno>
#include <cstring>

namespace aidl::obt::effects {

namespace {

// The id under which a client registers: the low 32 bits of its address.
int clientId(const std::shared_ptr<vexal::IQvsHalClient>& client) {
    return static_cast<int>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(client.get())));
}

bool hasPregainObserver(int32_t effectType) {
    return effectType == 0 || effectType == 2 || effectType == 3;
}

}  // namespace

// ---- callback objects ----

VxlEffectContext::VxlEffectPregainHandler::VxlEffectPregainHandler(
    std::weak_ptr<VxlEffectContext> context)
    : mEffectContext(std::move(context)) {
    VXL_LOGD("Create VxlEffectPregainHandler %p", this);
}

VxlEffectContext::VxlEffectPregainHandler::~VxlEffectPregainHandler() {
    VXL_LOGD("Destroy VxlEffectPregainHandler %p, mEffectContext.use_count=%ld", this,
             mEffectContext.use_count());
}

int VxlEffectContext::VxlEffectPregainHandler::handlePregainChange(uint32_t size, void* data) {
    VXL_LOGD("%s", __func__);
    std::shared_ptr<VxlEffectContext> context = mEffectContext.lock();
    if (context == nullptr) return -ENODEV;
    return context->setPregain(size, data);
}

VxlEffectContext::VxlEffectCallback::VxlEffectCallback(std::weak_ptr<VxlEffectContext> context)
    : mEffectContext(std::move(context)) {
    VXL_LOGD("VxlEffCallback %p created", this);
}

VxlEffectContext::VxlEffectCallback::~VxlEffectCallback() {
    VXL_LOGD("VxlEffCallback %p destroyed mEffectContext.use_count=%ld", this,
             mEffectContext.use_count());
}

void VxlEffectContext::VxlEffectCallback::onKorParamUpdate(const std::vector<uint8_t>& /*bytes*/) {
    std::shared_ptr<VxlEffectContext> context = mEffectContext.lock();
    VXL_LOGD("%s() mEffectContext = %p, try to call its updateEffectParams()", __func__,
             context.get());
    if (context == nullptr) return;
    context->updateEffectParams();
    VXL_LOGD("%s() mEffectContext = %p, back from updateEffectParams()", __func__, context.get());
}

VxlEffectContext::QvsDeathRecipient::QvsDeathRecipient(std::weak_ptr<VxlEffectContext> context)
    : mEffectContext(std::move(context)) {
    VXL_LOGD("Create QvsDeathRecipient: %p", this);
}

VxlEffectContext::QvsDeathRecipient::~QvsDeathRecipient() {
    VXL_LOGD("Destroy QvsDeathRecipient: %p, mEffectContext.use_count=%ld", this,
             mEffectContext.use_count());
}

void VxlEffectContext::QvsDeathRecipient::onBinderDied() {
    VXL_LOGD(
        "EffectContext::QvsDeathRecipient::onBinderDied() calling mEffectContext -> "
        "serviceDeathHandle()");
    // The process ends whether or not the context still exists: every context of the process
    // depends on the service.
    std::shared_ptr<VxlEffectContext> context = mEffectContext.lock();
    if (context != nullptr) context->handleServiceDeath();
    endProcessOnServiceDeath();
}

// ---- service link ----

int VxlEffectContext::updateEffectParams() {
    return 0;
}

bool VxlEffectContext::connectVexalService(std::shared_ptr<vexal::IQvsHalClient>& client,
                                           int type) {
    if (isReleased()) return false;  // a released context registers nothing any more
    std::shared_ptr<vexal::QvsHal> qvs = mQvs;
    if (qvs == nullptr) {
        qvs = vexal::QvsHal::create();
        std::lock_guard lock(mLock);
        mQvs = qvs;
    }
    if (qvs == nullptr) {
        VXL_LOGE("%s(): Connect to Vexal Native Service failed", __func__);
        return false;
    }
    std::shared_ptr<QvsDeathRecipient> recipient = mQvsDeathRecipient;
    if (recipient == nullptr) recipient = std::make_shared<QvsDeathRecipient>(weak_from_this());
    {
        std::lock_guard lock(mLock);
        mQvsClient = client;
        mClientType = type;
        mQvsDeathRecipient = recipient;
    }
    // Registration can wait for a callback in flight, and callbacks take mLock: not under it.
    std::shared_ptr<vexal::IQvsHalDeathRecipient> deathLink = recipient;
    qvs->linkDeathRecipient(deathLink);
    qvs->registerClient(client, type, clientId(client));
    std::lock_guard lock(mLock);
    mIsQvsConnected = true;
    return true;
}

void VxlEffectContext::releaseServiceLink() {
    std::shared_ptr<vexal::QvsHal> qvs;
    std::shared_ptr<vexal::IQvsHalClient> client;
    std::shared_ptr<QvsDeathRecipient> recipient;
    int type;
    {
        std::lock_guard lock(mLock);
        if (mQvs == nullptr) return;
        VXL_LOGI("%s(): instance = %p release qvs[%p] client[%p]", "release", this, mQvs.get(),
                 mQvsClient.get());
        qvs = std::move(mQvs);
        recipient = std::move(mQvsDeathRecipient);
        client = std::move(mQvsClient);
        type = mClientType;
    }
    // Outside mLock: an update in flight waits for mLock, and the service may wait for it.
    qvs->unregisterClient(client, type, clientId(client));
    std::shared_ptr<vexal::IQvsHalDeathRecipient> deathLink = recipient;
    qvs->unlinkDeathRecipient(deathLink);
}

int VxlEffectContext::getStoredParams(bool flag, int& token, ParamStore& store) {
    if (mQvs == nullptr) return -ENODEV;
    std::vector<int32_t> tokens;
    bool unused = false;
    const int status = mQvs->getStoredParams(flag, 0, &tokens, &store, &unused);
    VXL_LOGD("%s(): outToken size = %d, out_paramStore size = %d", __func__,
             static_cast<int>(tokens.size()), static_cast<int>(store.size()));
    // No token from the service reads as 0.
    token = tokens.empty() ? 0 : tokens.front();
    return status;
}

// ---- pregain ----

void VxlEffectContext::addPregainObserver() {
    if (!hasPregainObserver(mEffectType) || isReleased()) return;
    // A new record each time rather than a change of the registered one: the synchroniser's
    // thread may be delivering through the old record right now.
    auto handler = std::make_shared<VxlEffectPregainHandler>(weak_from_this());
    auto observer = std::make_shared<::android::PregainObserver>();
    observer->handler = handler;
    observer->io = mIoId;
    removePregainObserver();
    ::android::PregainSynchronizer::getInstance().addObserverImpl(mEffectType, observer);
    mPregainHandler = std::move(handler);
    mPregainObserver = std::move(observer);
    VXL_LOGD("%s(): Pregain observer added for audio io %i and Vexal effect type %i", __func__,
             mIoId, mEffectType);
}

void VxlEffectContext::removePregainObserver() {
    if (mPregainObserver == nullptr) return;
    ::android::PregainSynchronizer::getInstance().removeObserverImpl(mEffectType, mPregainObserver);
    mPregainHandler.reset();
    mPregainObserver.reset();
}

int VxlEffectContext::setPregain(uint32_t size, void* data) {
    if (data == nullptr || size != sizeof(int32_t)) {
        VXL_LOGE("%s() Invalid length of pregain", __func__);
        return -EINVAL;
    }
    int32_t gain;
    memcpy(&gain, data, sizeof(gain));
    VXL_LOGV("%s(gain=%d)", __func__, gain);
    std::lock_guard lock(mLock);
    if (gain == mPregain) return 0;
    vexal::IEffectVxl* engine = engineLocked();
    if (engine == nullptr) {
        // Released: the engine is gone or about to go.
        VXL_LOGD("%s(): no engine, pregain %d dropped", __func__, gain);
        return -ENODEV;
    }
    if (kBypassKorOnTinyVolume) {
        const bool wasTiny = mPregain < kTinyPregainThreshold;
        const bool isTiny = gain < kTinyPregainThreshold;
        if (!wasTiny && isTiny) {
            VXL_LOGD("%s(): Bypass effect processing with extremely small pregain %d", __func__,
                     gain);
            mIsBypassedByPregain = true;
            engine->setBypass(true);
        } else if (wasTiny && !isTiny) {
            VXL_LOGD("%s(): Trying to un-bypass effect processing...", __func__);
            mIsBypassedByPregain = false;
            engine->setBypass(isBypassedLocked());
        }
    }
    engine->setParam(vexal::kGlobalParamSet, vexal::paramCode("preg"), &gain, 1);
    mPregain = gain;
    engine->commitChangedParams(vexal::kGlobalParamSet);
    return 0;
}

}  // namespace aidl::obt::effects
