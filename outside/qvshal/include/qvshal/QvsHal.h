// vexal::QvsHal: the client side of the supplier's media service. create() connects to the
// service; the operations ask it for tuning lists, tunings, processing parameters, profile and
// preset names, values and the stored parameter sets, and tell it the output-device class.
// The service calls back through a registered vexal::IQvsHalClient (parameter updates) and a
// linked vexal::IQvsHalDeathRecipient (service death), each on a thread of this library.
//
// Callback safety: while a callback runs, the service holds a strong reference to the client or
// recipient, so the object outlives the call even when it is unregistered at the same time.
// unregisterClient() waits for an update in flight to that client (unless called from that
// update itself), so a caller must not hold a lock that the update takes;
// unlinkDeathRecipient() does not wait. After either returns, no new callback starts.
#pragma once

#include <korparamstorage/KorParamCache.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#define QVSHAL_EXPORT __attribute__((visibility("default")))

namespace vexal {

class QVSHAL_EXPORT IQvsHalClient {
  public:
    virtual ~IQvsHalClient();
    // The service's parameters changed; `bytes` describe the change (callers need not read them).
    virtual void onKorParamUpdate(const std::vector<uint8_t>& bytes) = 0;
};

class QVSHAL_EXPORT IQvsHalDeathRecipient {
  public:
    virtual ~IQvsHalDeathRecipient();
    // The service died.
    virtual void onBinderDied() = 0;
};

// Every operation returns 0 on success or a negative errno value.
class QVSHAL_EXPORT QvsHal {
  public:
    // The service, or an empty pointer when it cannot be reached.
    static std::shared_ptr<QvsHal> create();

    virtual ~QvsHal();

    // The tuning list of `port` (empty for an unknown port).
    virtual int getTuningList(int port, std::vector<uint8_t>* list) = 0;
    // The length of the tuning list of `port`; *length is left as it is for an unknown port.
    virtual int getTuningListLen(int port, int* length) = 0;
    // Asks the processing parameters named by `request`; the reply bytes and its status.
    virtual int getKorParameter(const std::vector<uint8_t>& request, std::vector<uint8_t>* reply,
                                int* status) = 0;
    // The name of IEQ preset `index` (left as it is when unknown: -ENOENT).
    virtual int getIeqPresetName(int index, std::string* name) = 0;
    // The value with the id `valueId` (four characters, first in the most significant byte:
    // 'SPKM', 'KORO', 'VCCP', 'VCDV', 'VTFV'); *value is left as it is when unknown (-ENOENT).
    virtual int getValue(int valueId, int64_t* value) = 0;
    // The name of profile `index` (left as it is when unknown: -ENOENT).
    virtual int getProfileName(int index, std::string* name) = 0;
    // The selected tuning of `port` (empty when none).
    virtual int getSelectedTuningDevice(int port, std::vector<uint8_t>* tuning) = 0;
    // Fills `tokens` and `store` (both replaced) with the stored parameter sets; `changed`, when
    // not null, says whether the store holds any set. Returns the service's status.
    virtual int getStoredParams(bool updatedOnly, int flags, std::vector<int32_t>* tokens,
                                KorParamCaches* store, bool* changed) = 0;
    // The output-device class now in use.
    virtual int setDevice(int device) = 0;
    // Sets processing parameters; the service's status in *status and as the result.
    virtual int setKorParameter(const std::vector<uint8_t>& values, int* status) = 0;
    // Selects `tuning` for `port`.
    virtual int setSelectedTuningDevice(int port, std::vector<uint8_t> tuning) = 0;
    // onKorParamUpdate of `client` whenever the service's parameters change, until unregistered.
    // Registering the same client again only updates its type and id.
    virtual int registerClient(std::shared_ptr<IQvsHalClient>& client, int type, int id) = 0;
    virtual int unregisterClient(std::shared_ptr<IQvsHalClient>& client, int type, int id) = 0;
    // onBinderDied of `recipient` when the service dies, until unlinked.
    virtual int linkDeathRecipient(std::shared_ptr<IQvsHalDeathRecipient> recipient) = 0;
    virtual int unlinkDeathRecipient(std::shared_ptr<IQvsHalDeathRecipient> recipient) = 0;

  protected:
    QvsHal() = default;
};

}  // namespace vexal
