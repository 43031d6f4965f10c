// The maker's spatial-audio engine (stand-in): renders interleaved multichannel float to
// interleaved stereo float of the same frame count.
//
// The engine loads a model file at construction and a speaker-configuration file on request (both
// in the format of KasoundsaFiles.h; a missing or malformed file is refused and leaves the engine
// as it was). Without a model it renders silence and Process reports an error.
//
// Rendering is a standard downmix chosen by the input's channel count (or by the mask given to
// SetChannelMask when that mask has as many channels): front channels to their side, centre at
// -3 dB to both, surround and rear at -3 dB to their side, height channels at -6 dB, LFE dropped;
// the result is scaled so that a signal equal in every channel comes out at its own level.
// SetRotation(1) swaps left and right (speakers turned by 270 degrees).
//
// Threads: one engine per spatializer context; its calls are serialised by the caller. The test
// counters (KasoundsaControl.h) are process-wide and thread-safe.
#pragma once

#include <cstdint>

namespace DivorirSpatialAudio {

class DivorirSAWrapper {
  public:
    explicit DivorirSAWrapper(char* modelPath);
    ~DivorirSAWrapper();
    DivorirSAWrapper(const DivorirSAWrapper&) = delete;
    DivorirSAWrapper& operator=(const DivorirSAWrapper&) = delete;

    // 0, or -2 (missing file) / -22 (malformed file).
    int LoadModelSpkConfig(char* configPath);
    void EnableHeadTrack(unsigned enable);
    void EnableLoudspeakerMode(unsigned enable);
    // Three ints each; zeros while nothing is loaded. Valid as long as the engine.
    int* GetVersion();
    int* GetBuildDate();
    int* GetConfigVersion();
    void Configure(unsigned channelMask, unsigned frameCount, unsigned sampleRate);
    void SetDeviceType(unsigned deviceType);
    // `values` holds `count` floats (head-tracking data); more than six are not kept.
    void SetDirection(float* values, unsigned count);
    void SetChannelMask(unsigned channelMask);
    void SetRotation(unsigned rotation);
    // Renders inputBytes / 4 / channels frames of `in` into `out` (two floats a frame). 0, or -22
    // for a bad argument (nothing written), or -19 without a model (silence written).
    int Process(const void* in, float* out, int inputBytes, int channels);

    static constexpr unsigned kMaxDirectionValues = 6;

  private:
    bool mModelLoaded = false;
    int mVersion[3] = {};
    int mBuildDate[3] = {};
    int mConfigVersion[3] = {};
    unsigned mChannelMask = 0;
    unsigned mRotation = 0;
};

}  // namespace DivorirSpatialAudio
