// Spatial-capture encoder library (stand-in of libav_uvoencoder): the encoder, its parameter
// record and updater, and the output container of one encode step.
//
// Stand-in behaviour, which tests predict (see UvoEncoderControl.h for the hooks):
//  - init() succeeds; the encoder then reports the record's channel count (or the count set by a
//    test hook) in mChannelCount.
//  - encode() takes one block of kUvoEncoderBlockFrames frames of mChannelCount interleaved 16-bit
//    samples and produces the same number of two-channel frames:
//        left = input channel 0, right = -(input channel 1)   (saturated to int16)
//    and in bypass mode left = channel 0, right = channel 1. A one-channel encoder uses channel 0
//    for both sides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace uvoaudiocodec {

// Output of one encode step; the samples are owned by the encoder and stay valid until the next
// encode or until the encoder is destroyed.
struct AudioDataContainer {
    void* data;          // interleaved 16-bit two-channel samples
    uint32_t data_size;  // size of `data` in bytes
    uint8_t reserved[76];
};
static_assert(sizeof(AudioDataContainer) == 88);

}  // namespace uvoaudiocodec

namespace android {

constexpr size_t kUvoEncoderBlockFrames = 1024;
constexpr uint32_t kUvoNoSessionId = 0x1000000;  // session id field while no session is known

// Encoder parameter record. The caller allocates it; init_default_uvoparams fills it.
struct UvoEncoderParams_s {
    uint32_t channelCount;
    uint32_t sampleRateHz;
    uint32_t bitsPerSample;
    uint32_t reserved0;
    uint64_t frameAlignment;  // the capture side sets 16
    std::string profileName;
    uint8_t lowLatency;
    uint8_t headTracking;  // the capture side sets 1
    uint16_t reserved1;
    uint32_t outputMode;  // the capture side sets 1
    uint32_t sessionId;   // kUvoNoSessionId while none is known
};

// Receives parameter changes from the encoder service; the capture side only clears it.
class UvoParameterUpdater {
  public:
    UvoParameterUpdater();
    ~UvoParameterUpdater();
    void clear();

  private:
    std::vector<uint32_t> mPendingKeys;
};

void init_default_uvoparams(UvoEncoderParams_s* params);

class UvoEncoderWrapper {
  public:
    UvoEncoderWrapper();
    ~UvoEncoderWrapper();
    UvoEncoderWrapper(const UvoEncoderWrapper&) = delete;
    UvoEncoderWrapper& operator=(const UvoEncoderWrapper&) = delete;

    bool init(const UvoEncoderParams_s& params, UvoParameterUpdater& updater);
    void setBypassMode(bool bypass);
    // `block` holds kUvoEncoderBlockFrames frames of mChannelCount 16-bit samples.
    bool encode(uint8_t* block, uvoaudiocodec::AudioDataContainer& output);

    uint64_t mHandle;
    uint64_t mBlocksEncoded;
    uint32_t mChannelCount;  // valid after a successful init

  private:
    bool mInitialised;
    bool mBypass;
    std::vector<int16_t> mOutput;
};

}  // namespace android
