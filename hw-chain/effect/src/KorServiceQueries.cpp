// Carries out the context's calls to the vexal media service. Each call first obtains the shared
// service handle through connectedService, which connects on first need and copies the handle
// under mLock, then forwards the request and moves the reply into the caller's buffer. Getters
// take the buffer's room in *size and, where they copy, rewrite *size to the bytes written. Tuning
// lists, the selected tuning and parameter replies are copied whole or refused, while names are
// cut to fit. The fixed-size answers demand exactly four bytes of room.
#define LOG_TAG "AHAL_VxlKorEffectContext"

// The chain context's requests to the supplier's media service: the connection a request needs,
// the selected tuning and processing parameters it is given, and the queries that answer a get.
#include <qvshal/QvsHal.h>
#include <vxl-context/VxlLog.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "KorContextShared.h"
#include "helmsic/KorEffectContext.h"

namespace aidl::obt::effects {

using namespace kor_context;

namespace {

// Key of the tuning-format value that getTuningVersion asks for, made by valueId from this text.
constexpr int32_t kValueTuningFormat = valueId("VTFV");

// Copies a whole reply into the room, or refuses it: a cut tuning or parameter reply would be
// read as a whole one.
int copyWholeReply(const char* what, const std::vector<uint8_t>& reply, uint32_t* size,
                   void* value) {
    // Example: a 20-byte reply with 16 bytes of room is refused, *size becomes 0 and nothing is
    // copied. An empty reply copies nothing and succeeds with *size 0.
    if (reply.size() > *size) {
        ALOGE("%s(): reply of %zu bytes exceeds buffer length %u", what, reply.size(), *size);
        *size = 0;
        return -EINVAL;
    }
    if (!reply.empty()) std::memcpy(value, reply.data(), reply.size());
    *size = static_cast<uint32_t>(reply.size());
    return 0;
}

// Copies a name without its terminating zero, cut to the room.
void copyName(const std::string& name, uint32_t* size, void* value) {
    // Example: a five-character name with three bytes of room copies the first three and sets
    // *size to 3. With no terminating zero written, the caller reads the length from *size.
    const size_t taken = std::min<size_t>(name.size(), *size);
    if (taken > 0) std::memcpy(value, name.data(), taken);
    *size = static_cast<uint32_t>(taken);
}

// Turns the bytes into a string of the same length, used only in the debug logs.
std::string bytesText(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// Connects only when no connection is recorded yet, and returns -ENODEV when that fails. On
// success the copied handle may still be empty, which each caller checks.
int KorEffectContext::connectedService(std::shared_ptr<vexal::QvsHal>* service) {
    if (!mIsQvsConnected && !connectVexalService()) {
        ALOGE("Failed to connect vexal service");
        return -ENODEV;
    }
    std::lock_guard lock(mLock);
    *service = mQvs;
    return 0;
}

int KorEffectContext::setSelectedTuningDevice(void* value, uint32_t size) {
    // The port comes first: a shorter value has no port and no tuning.
    if (size < sizeof(int32_t)) {
        ALOGE("%s(): invalid length %u", __func__, size);
        return -EINVAL;
    }
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    const auto* bytes = static_cast<const uint8_t*>(value);
    const int32_t port = readInt32(bytes);
    // Example: size 4 sends the port with an empty tuning, and size 12 sends the port and eight
    // tuning bytes.
    std::vector<uint8_t> tuning(bytes + sizeof(int32_t), bytes + size);
    // The service call's outcome is not read; 0 is reported once the request is sent.
    service->setSelectedTuningDevice(port, tuning);
    return 0;
}

int KorEffectContext::setKorParameter(void* value, uint32_t size) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    const auto* bytes = static_cast<const uint8_t*>(value);
    // The whole value goes to the service with no header taken off. The service's return value
    // becomes this call's result, and the status it fills is not read.
    std::vector<uint8_t> values(bytes, bytes + size);
    int status = 0;
    return service->setKorParameter(values, &status);
}

int KorEffectContext::getTuningList(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::vector<uint8_t> list;
    // The list is passed on through copyWholeReply, so a room smaller than the list gets nothing.
    service->getTuningList(port, &list);
    VXL_LOGD("%s(port = %d): %s", __func__, port, bytesText(list).c_str());
    return copyWholeReply(__func__, list, size, value);
}

int KorEffectContext::getTuningListLen(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    // Only exactly four bytes of room are accepted, and *size is left unchanged in both outcomes.
    if (*size != sizeof(int32_t)) {
        ALOGE("%s(): invalid length buffer", __func__);
        return -EINVAL;
    }
    // -1 reaches the caller if the service leaves the length unset.
    int length = -1;
    service->getTuningListLen(port, &length);
    const int32_t word = length;
    std::memcpy(value, &word, sizeof(word));
    return 0;
}

int KorEffectContext::getSelectedTuningDevice(int32_t port, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::vector<uint8_t> tuning;
    service->getSelectedTuningDevice(port, &tuning);
    VXL_LOGD("%s(port = %d): [%s]", __func__, port, bytesText(tuning).c_str());
    return copyWholeReply(__func__, tuning, size, value);
}

int KorEffectContext::getKorParameter(int32_t id, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    // The request starts with three words made from the id: it needs their room.
    constexpr uint32_t kHeaderBytes = 3 * sizeof(int32_t);
    // With less than twelve bytes of room, *size becomes 0 and nothing is sent.
    if (*size < kHeaderBytes) {
        ALOGE("%s(): invalid length buffer %u", __func__, *size);
        *size = 0;
        return -EINVAL;
    }
    const uint32_t uid = static_cast<uint32_t>(id);
    const int32_t header[3] = {static_cast<int32_t>(uid & 0xFF000000u),
                               static_cast<int32_t>((uid >> 16) & 0xFF),
                               static_cast<int32_t>((uid >> 8) & 0xFF)};
    // The header overwrites the first twelve bytes of the caller's buffer. The request sent is the
    // whole room: the header plus whatever bytes followed it.
    std::memcpy(value, header, sizeof(header));
    const auto* bytes = static_cast<const uint8_t*>(value);
    const std::vector<uint8_t> request(bytes, bytes + *size);
    std::vector<uint8_t> reply;
    int status = 0;
    service->getKorParameter(request, &reply, &status);
    VXL_LOGV("%s() outval size = %d, ret = %d", __func__, static_cast<int>(reply.size()), status);
    const int copied = copyWholeReply(__func__, reply, size, value);
    // A refused copy takes precedence. Otherwise the service's status is returned, and it may be
    // nonzero even though the reply was copied.
    return copied != 0 ? copied : status;
}

int KorEffectContext::getProfileName(int32_t index, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::string name;
    service->getProfileName(index, &name);
    VXL_LOGD("%s(%d) = %s", __func__, index, name.c_str());
    // An overlong name is logged but still returned, cut, with success.
    if (name.size() > *size) ALOGE("Profile name '%s' exceeds buffer length!", name.c_str());
    copyName(name, size, value);
    return 0;
}

int KorEffectContext::getTuningVersion(uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    if (*size != sizeof(int32_t)) {
        ALOGE("%s(): invalid length buffer", __func__);
        return -EINVAL;
    }
    // kValueUnanswered stays if the service fills nothing. Only the low 32 bits are returned; for
    // example, 0x100000002 becomes 2.
    int64_t version = kValueUnanswered;
    service->getValue(kValueTuningFormat, &version);
    const auto word = static_cast<int32_t>(static_cast<uint64_t>(version) & 0xFFFFFFFFu);
    VXL_LOGD("Tuning XML formation version is %d", word);
    std::memcpy(value, &word, sizeof(word));
    return 0;
}

int KorEffectContext::getIeqPresetName(int32_t index, uint32_t* size, void* value) {
    std::shared_ptr<vexal::QvsHal> service;
    if (const int ret = connectedService(&service); ret != 0 || !service) return ret;
    std::string name;
    service->getIeqPresetName(index, &name);
    VXL_LOGD("%s(), preset[%d] name:[%s]", __func__, index, name.c_str());
    // An overlong preset name is cut and returned with success, as in getProfileName.
    if (name.size() > *size) ALOGE("Preset name exceeds buffer length!");
    copyName(name, size, value);
    return 0;
}

}  // namespace aidl::obt::effects
