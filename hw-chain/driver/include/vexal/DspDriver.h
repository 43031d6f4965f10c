// vexal::DspDriver: what the hardware engine asks of the DSP, and the process-wide list of
// connected output devices that goes with every payload.
//
// Results are int statuses: 0 success, a negative errno otherwise. The engine is the only user;
// it gets its driver from DspDriverFactory() and deletes it.
#pragma once

#include <aidl/android/media/audio/common/AudioDevice.h>
#include <aidl/android/media/audio/common/AudioDeviceDescription.h>
#include <aidl/android/media/audio/common/AudioUuid.h>
#include <system/audio.h>
#include <vxl-context/IEffectVxl.h>

#include <mutex>
#include <vector>

#include "vexal/OdspParamTable.h"

namespace vexal {

// The hardware chain's implementation UUID, 9d4921da-8225-4f29-aefa-39537a04bcaa: the effect's
// descriptor carries it and the driver registers its DSP session under it.
VEXAL_DRIVER_EXPORT const aidl::android::media::audio::common::AudioUuid& korHwImplementationUuid();

class VEXAL_DRIVER_EXPORT DspDriver {
  public:
    virtual ~DspDriver() = default;

    // Opens the DSP library and registers the session: 0, or -ENODEV when the session is refused.
    virtual int init() = 0;
    // Asks for the DSP effect on or off; carried out later on the driver's own thread.
    virtual int setEnabled(bool enable) = 0;
    // Caches count values of code for device (a device class, the global set 0x40000000 or the
    // parameterized-off set 0). Nothing is sent until a commit.
    virtual int setParam(audio_devices_t device, int code, const int* values, int count) = 0;
    // Sends a head-tracking value (ids 512, 513, 514) at once.
    virtual int setHTParam(int id, const void* data, unsigned long length) = 0;
    // Reads code for device: from the cache, else from the DSP. *count is the room in values.
    virtual int getParam(audio_devices_t device, int code, int* values, int* count) = 0;
    // Sends device's entries changed since they were last sent / all of device's entries.
    virtual int commitChangedParams(audio_devices_t device) = 0;
    virtual int commitAllParams(audio_devices_t device) = 0;
    // Switches the current output device and re-sends its parameters.
    virtual int setDevice(audio_devices_t device) = 0;
    virtual int setMonoSpeaker(bool mono) = 0;
    virtual int setPreferredOffType(KexOffType type) = 0;

    // A new, not yet initialised driver (its looper thread runs from now on).
    static DspDriver* DspDriverFactory();
    // Replaces the connected-device list with one device per description. Binder thread.
    static void setOutputDevice(
        const std::vector<aidl::android::media::audio::common::AudioDeviceDescription>& devices);
    // A copy of the connected-device list. Any thread.
    static std::vector<aidl::android::media::audio::common::AudioDevice> connectedDevices();

  protected:
    // Guarded by sConnectedDevicesLock, always the innermost lock.
    static std::vector<aidl::android::media::audio::common::AudioDevice> sConnectedDevices;
    static std::mutex sConnectedDevicesLock;
};

}  // namespace vexal
