// A compact single-precision model of the head-orientation filter, written from its behaviour
// alone, for comparing the library's outputs with bit for bit. It knows nothing of the state
// memory or its records.
#pragma once

#include <array>
#include <cstdint>

namespace iht_test {

using Triple = std::array<int16_t, 3>;
using Matrix = std::array<int32_t, 9>;

class IhtModel {
  public:
    IhtModel(uint64_t rate, bool linearRamp);

    void reset();
    void setTimeConstant(int32_t value);
    void setStabilityTimeConstant(uint32_t value);
    void setThreshold(uint32_t valueQ7);
    void setSmoothing(int32_t enable);
    void process(const Triple& in, Matrix* matrix, std::array<int16_t, 2>* degrees);
    Triple last() const;
    Triple current() const;
    Triple reference() const;
    int32_t refAxisState() const { return mRefState; }
    void refAxisSet();
    void triggerRecenter();
    // What a run went through, so that a test can tell a run that re-centred from one that did not.
    int automaticRecentres() const { return mAutomaticRecentres; }
    int manualRecentres() const { return mManualRecentres; }

  private:
    struct Params {
        int32_t rate = 0, tc = 0, mode = 0, thrQ7 = 0, stc = 0;
    };
    struct Sample {
        bool valid = false;
        Triple q7{};
    };
    struct Axis {
        int32_t stc = 0, tc = 0, mode = 2;
        uint32_t rate = 20;
        float c = 0, offset = 0, ref = 0, in = 0, mean = 0, var = 0, centre = 0, thr = 0,
              target = 0;
        int32_t count = 0, countdown = 0;
        uint32_t writeIndex = 0;
        bool stable = false, ramping = false, deferred = false, bypass = false, detect = true;
        std::array<float, 208> ring{};
    };

    static float wrap(float a);
    static int16_t q7(float a);
    void coefficient(Axis& x) const;
    void setTc(int32_t tc);
    void setRate(uint32_t rate);
    void clearHistory(Axis& x) const;
    void idle(Axis& x) const;
    void update(Axis& x);
    void apply(const Params& p);
    std::array<float, 3> relative() const;
    Params activeRecord() const;

    std::array<Axis, 3> mAxes;
    int32_t mStableAxes = 0;
    Params mApplied;  // rate, mode, tc and stc the trackers run with
    Params mLastApplied;
    std::array<float, 3> mLast{};
    std::array<float, 3> mSavedCurrent{};
    Sample mSavedInput;
    // Handle.
    uint32_t mRate;
    bool mLinear;
    int32_t mPendingTc = 8, mActiveTc = 8;
    int32_t mPendingMode = 2, mActiveMode = 2;
    int32_t mPendingThr = 384, mActiveThr = 384;
    int32_t mPendingStc = 5, mActiveStc = 5;
    bool mChanged = false, mApplyNeeded = false;
    // Manual re-centre.
    int32_t mRecMode = 2, mSavedMode = 2, mSavedTc = 4, mSavedStc = 5, mRecCountdown = 0;
    int32_t mRecState = -1;
    Params mRecParams;
    // Reference-axis state.
    bool mResetRequest = false, mStartRequest = false;
    int32_t mRefState = 0;
    Matrix mMatrix{};
    int mAutomaticRecentres = 0;
    int mManualRecentres = 0;
};

}  // namespace iht_test
