// Session set-up of the spatial-capture encoder service (stand-in of libav_uvoencoder).
// Stand-in: getSessionId hands out ids from a counter that starts at 4242 (see
// UvoEncoderControl.h to set it or to make a step fail).
#pragma once

#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

#include <cstdint>

namespace android {

class UvoAudioConfigurator : public RefBase {
  public:
    explicit UvoAudioConfigurator(int clientId);
    ~UvoAudioConfigurator() override;

    bool setInitParams(void* initParams, uint32_t channelCount);
    bool setConfiguration();
    bool getSessionId(uint32_t* sessionId);
    int clientId() const { return mClientId; }

  private:
    int mClientId;
    bool mInitParamsSet = false;
    bool mConfigured = false;
};

// Creates a configurator for a client id (the capture side passes -1). May return null.
sp<UvoAudioConfigurator> createUvoAudioConfigurator(int clientId);
void closeUvoSession(unsigned int sessionId);

}  // namespace android
