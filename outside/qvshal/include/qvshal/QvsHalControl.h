// Test and host control of the media-service stand-in: the answers the service gives, its
// reachability, parameter-update and death announcements, and the record of every call.
// Process-wide (one service per process); every function is thread-safe.
//
// Announcements run on the service's callback thread, one at a time, and the announcing call
// returns when every callback has returned (or after `timeout`, with the number delivered so
// far and a false `completed`).
#pragma once

#include <korparamstorage/KorParamCache.h>
#include <qvshal/QvsHal.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vexal::qvshal_control {

// A value id from its four characters, first in the most significant byte ("SPKM").
constexpr int32_t valueId(const char (&text)[5]) {
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(text[3])));
}

// One call received by the service, in order of arrival.
struct Call {
    std::string name;              // the operation, e.g. "setDevice", "registerClient"
    std::vector<int64_t> ints;     // integer arguments in order (port, index, id, type, ...)
    std::vector<uint8_t> bytes;    // byte-vector argument (request, values, tuning)
    const void* object = nullptr;  // client or recipient of (un)register and (un)link
};

struct Delivery {
    size_t delivered = 0;  // callbacks that returned
    bool completed = false;
};

constexpr std::chrono::seconds kDefaultTimeout{30};

// Back to a reachable service with no answers, no clients, no recipients and no recorded calls.
// Waits for announcements in flight first.
QVSHAL_EXPORT void reset();

// create() gives an empty pointer while unreachable (and records "create" either way).
QVSHAL_EXPORT void setReachable(bool reachable);

// Answers. An answer not set leaves the caller's out-value as it is (lists and names empty).
QVSHAL_EXPORT void setTuningList(int port, std::vector<uint8_t> list);
QVSHAL_EXPORT void setTuningListLen(int port, int length);
QVSHAL_EXPORT void setSelectedTuning(int port, std::vector<uint8_t> tuning);
QVSHAL_EXPORT void setValue(int32_t valueId, int64_t value);
QVSHAL_EXPORT void clearValue(int32_t valueId);
QVSHAL_EXPORT void setProfileName(int index, std::string name);
QVSHAL_EXPORT void setIeqPresetName(int index, std::string name);
// getKorParameter's reply bytes and status (default: empty reply, status 0, result 0).
QVSHAL_EXPORT void setKorParameterReply(std::vector<uint8_t> reply, int status);
// setKorParameter's status (default 0).
QVSHAL_EXPORT void setKorParameterStatus(int status);
// getStoredParams: the sets copied into the caller's store, the tokens and the status
// (default: empty store, no tokens, 0). The caches are copied at each call.
QVSHAL_EXPORT void setStoredParams(const KorParamCaches& store, std::vector<int32_t> tokens,
                                   int status = 0);

// Every registered client's onKorParamUpdate(bytes) on the service's callback thread.
QVSHAL_EXPORT Delivery announceParamUpdate(std::vector<uint8_t> bytes = {},
                                           std::chrono::milliseconds timeout = kDefaultTimeout);
// Every linked recipient's onBinderDied() on the callback thread; the service is then
// unreachable (create() gives nothing) until reset() or setReachable(true).
QVSHAL_EXPORT Delivery killService(std::chrono::milliseconds timeout = kDefaultTimeout);

// Holds the next parameter-update callback in flight: the service counts it as running, as it
// does once it has started a call, but calls the client only at releaseHeldUpdate(). An
// unregisterClient() of that client waits meanwhile. reset() lets a held update go.
QVSHAL_EXPORT void holdNextUpdate();
// Waits until a held update is in flight; false when none came within `timeout`.
QVSHAL_EXPORT bool waitUpdateHeld(std::chrono::milliseconds timeout = kDefaultTimeout);
// Waits until an unregisterClient() call waits for the update in flight to its client; false
// when none did within `timeout`.
QVSHAL_EXPORT bool waitUnregisterWaiting(std::chrono::milliseconds timeout = kDefaultTimeout);
// Lets the held update call its client.
QVSHAL_EXPORT void releaseHeldUpdate();

// Calls received so far, and how many clients and recipients are registered now.
QVSHAL_EXPORT std::vector<Call> calls();
QVSHAL_EXPORT std::vector<Call> callsNamed(const std::string& name);
QVSHAL_EXPORT void clearCalls();
QVSHAL_EXPORT size_t clientCount();
QVSHAL_EXPORT size_t deathRecipientCount();

}  // namespace vexal::qvshal_control
