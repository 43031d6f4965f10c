// Wind-noise encoder library (stand-in of libav_kawnsencoder).
//
// Contract of encode(): the block at `in` is kRiruvEncodeBlockSizeInBytes bytes (960 frames of
// two-channel 32-bit float, 20 ms at 48 kHz), whatever the pointer type says; the encoder reads
// exactly that many bytes at `in` and writes exactly that many at `out` (the two may be the same
// address). The caller must hand it a block of at least that size.
//
// Stand-in behaviour, which tests predict: each float sample of the block is multiplied by the
// suppression gain (0.5 unless a test hook sets another, see KawnsEncoderControl.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {

constexpr size_t kRiruvEncodeBlockFrames = 960;
constexpr size_t kRiruvEncodeBlockChannels = 2;
constexpr size_t kRiruvEncodeBlockSizeInBytes =
    kRiruvEncodeBlockFrames * kRiruvEncodeBlockChannels * sizeof(float);
constexpr int32_t kRiruvUnsetValue = 0x1000000;

// Encoder parameter record. The caller allocates it; init_default_kawnsparams fills it.
struct RiruvEncoderParams_s {
    uint32_t channelCount;
    uint32_t sampleRateHz;
    uint32_t frameCount;
    uint32_t sampleFormat;
    uint32_t bufferChannelCount;
    uint32_t suppressionLevel;
    uint32_t reserved[3];
    int32_t detectorSessionId;  // kRiruvUnsetValue while none is known
};
static_assert(sizeof(RiruvEncoderParams_s) == 40);
static_assert(offsetof(RiruvEncoderParams_s, bufferChannelCount) == 16);
static_assert(offsetof(RiruvEncoderParams_s, detectorSessionId) == 36);

// Returns 0 on success.
int init_default_kawnsparams(RiruvEncoderParams_s* params);

class RiruvEncoderWrapper {
  public:
    RiruvEncoderWrapper();
    ~RiruvEncoderWrapper();
    RiruvEncoderWrapper(const RiruvEncoderWrapper&) = delete;
    RiruvEncoderWrapper& operator=(const RiruvEncoderWrapper&) = delete;

    bool init(const RiruvEncoderParams_s& params);
    bool encode(short* in, short* out);
    // Releases what the library holds for all its encoders; needs no encoder object.
    static void release();

  private:
    bool mInitialised;
    float mGain;
};

}  // namespace android
