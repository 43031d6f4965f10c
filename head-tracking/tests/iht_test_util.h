// A filter in heap memory of exactly the size it asks for, and helpers shared by the tests.
#pragma once

#include <cstdint>
#include <memory>

#include "iht.h"

namespace iht_test {

constexpr int16_t kQ7PerDegree = 128;

inline int16_t degreesQ7(double degrees) {
    return static_cast<int16_t>(degrees * kQ7PerDegree);
}

class Filter {
  public:
    explicit Filter(uint64_t rate = 50, uint64_t linearRamp = 1)
        : mConfig{rate, linearRamp},
          mMemory(new uint8_t[iht_query_memory(&mConfig)]),
          mHandle(iht_init(&mConfig, mMemory.get())) {}
    ~Filter() { iht_close(mHandle); }
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    iht_handle* get() const { return mHandle; }
    // The defaults the only caller sets after every opening.
    void configureLikeCaller() {
        iht_reset(mHandle);
        iht_time_constant_param_set(mHandle, 8);
        iht_time_constant_smoothing_enable_set(mHandle, 1);
        iht_stability_detection_threshold_degree_param_set(mHandle, 384);
        iht_stability_time_constant_param_set(mHandle, 5);
    }
    void process(int16_t yaw, int16_t pitch = 0, int16_t roll = 0) {
        const int16_t in[3] = {yaw, pitch, roll};
        iht_process(mHandle, in, nullptr, nullptr);
    }
    int16_t currentYaw() const {
        int16_t current[3] = {};
        iht_ypr_get(mHandle, nullptr, current, nullptr);
        return current[0];
    }

  private:
    iht_config mConfig;
    std::unique_ptr<uint8_t[]> mMemory;
    iht_handle* mHandle;
};

}  // namespace iht_test
