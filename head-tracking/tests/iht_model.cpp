/*
 * Models a three-axis orientation filter in single precision. Each input triple is scaled and fed
 * to a per-axis tracker that keeps a running mean and variance, detects a rest away from the
 * centre and ramps the reference toward it. The relative angles then become a rotation matrix and
 * yaw and pitch. Setters only stage values, which process adopts and passes to apply, and apply
 * rebases the axes so output stays continuous. A manual re-centre is a state machine inside
 * process that swaps in fast parameters and later restores the saved ones.
 */
#include "iht_model.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace iht_test {

namespace {
// wrap folds values into [-kHalf, kHalf] by whole periods of kFull, so differences stay short
// across the seam.
constexpr float kHalf = 0.3515625f;
constexpr float kFull = 0.703125f;
constexpr float kThreeDegrees = 0.005859375f;
enum { kOff = 0, kGeometric = 1, kLinear = 2 };
// Manual re-centre states: triggerRecenter sets kRequested, process moves it to kRunning, and
// kFinishing lasts only to the end of one process call.
enum { kIdle = -1, kFinishing = 0, kRequested = 1, kRunning = 2 };
}  // namespace

// The rate is clamped to [20, 208] because update walks rate entries of a 208-entry ring. The
// pending values set by reset become active, and mApplyNeeded makes the first process apply them.
IhtModel::IhtModel(uint64_t rate, bool linearRamp)
    : mRate(static_cast<uint32_t>(std::clamp<uint64_t>(rate, 20, 208))), mLinear(linearRamp) {
    mApplied = {20, 2, 2, 0, 5};
    for (Axis& x : mAxes) {
        x.thr = kThreeDegrees;
        x.stc = 5;
    }
    setTc(2);
    mApplied.stc = 5;
    reset();
    Params p{static_cast<int32_t>(mRate), mActiveTc, mActiveMode, mActiveThr, mActiveStc};
    apply(p);
    mActiveTc = mPendingTc;
    mActiveMode = mPendingMode;
    mActiveThr = mPendingThr;
    mActiveStc = mPendingStc;
    mApplyNeeded = true;
    mChanged = false;
}

float IhtModel::wrap(float a) {
    while (a < -kHalf) a += kFull;
    while (a > kHalf) a -= kFull;
    return a;
}

// Inverse of the input scaling: a * 65536, rounded and saturated to int16, so q7(kHalf) = 23040.
int16_t IhtModel::q7(float a) {
    return static_cast<int16_t>(std::clamp<long>(lrintf((a + a) * 32768.0f), -32768, 32767));
}

// Example n = 8 * 50 = 400: linear c = 0.01, which covers the gap in n/4 = 100 steps; continuous
// geometric c = 1 - 16/400 = 0.96.
void IhtModel::coefficient(Axis& x) const {
    x.bypass = x.tc == 0 || x.rate == 0 || x.mode == kOff;
    if (x.bypass) {
        x.c = 1.0f;
        return;
    }
    const int32_t n = x.tc * static_cast<int32_t>(x.rate);
    const float nf = static_cast<float>(n);
    if (x.mode == kLinear) {
        x.c = 4.0f * (1.0f / nf);
    } else if (!x.detect) {
        x.c = 1.0f + (-16.0f / nf);
    } else {
        // c = 2^floor(e) times a cubic in the fraction r that gives 1 at r = 0 and 2 at r = 1.
        const float e = 8.0f * (-2.885390043f / nf);
        const float k = floorf(e);
        const float r = e - k;
        const float r2 = r * r;
        const float r3 = r2 * r;
        x.c = ldexpf(1.0f, static_cast<int>(k)) *
              ((r3 * 0.05889892578125f) +
               ((r2 * 0.25482177734375f) + ((r * 0.686279296875f) + 1.0f)));
    }
}

// An axis in a detected ramp is marked deferred and keeps its coefficient until update ends the
// ramp.
void IhtModel::setTc(int32_t tc) {
    mApplied.tc = tc;
    for (Axis& x : mAxes) {
        x.tc = tc;
        x.deferred = x.ramping && x.stc != 0;
        if (!x.deferred) coefficient(x);
    }
}

void IhtModel::setRate(uint32_t rate) {
    mApplied.rate = static_cast<int32_t>(rate);
    for (Axis& x : mAxes) {
        x.rate = rate;
        x.deferred = x.ramping && x.stc != 0;
        if (!x.deferred) coefficient(x);
    }
}

void IhtModel::clearHistory(Axis& x) const {
    x.writeIndex = 0;
    x.mean = x.var = 0.0f;
    x.ring.fill(0.0f);
}

void IhtModel::idle(Axis& x) const {
    x.stable = x.ramping = x.deferred = false;
    x.count = 1 - static_cast<int32_t>(x.rate);
    x.countdown = 0;
}

// Runs once per axis, in axis order. The mean over the last rate inputs is updated incrementally
// with wrap, and the variance is recomputed over all of them.
void IhtModel::update(Axis& x) {
    if (x.bypass) {
        clearHistory(x);
        return;
    }
    const int32_t n = static_cast<int32_t>(x.rate);
    const float w = 1.0f / static_cast<float>(x.rate);
    const float m = wrap(x.mean - w * x.ring[x.writeIndex]) + w * x.in;
    x.mean = m;
    x.ring[x.writeIndex] = x.in;
    float var = 0.0f;
    for (int32_t k = 0; k < n; ++k) {
        const float d = wrap(x.ring[k] - m);
        var = var + (d * d) * w;
    }
    x.var = var;
    x.writeIndex = (x.writeIndex + 1) % x.rate;
    // A ramp length of tc * rate / 4 matches the linear coefficient 4 / (tc * rate).
    const int32_t length = (x.tc * n) / 4;

    bool ramp = true;
    // With stc 0, each sample becomes the target and the countdown restarts, so the axis follows
    // continuously.
    if (!x.detect) {
        x.ramping = true;
        x.target = x.in;
        x.countdown = length;
    } else if (x.thr * x.thr < var) {
        mStableAxes = 0;
        x.count = 0;
        x.stable = false;
        ramp = x.ramping;
    } else {
        if (mStableAxes < 3 && ++mStableAxes < 3) x.count = 0;
        if (!x.ramping && fabsf(x.centre - m) > x.thr) {
            // Example rate 50, stc 5: a rest seen with count in 201..244 re-centres, while above
            // 244 the count restarts at -49. A ramp starts only if the rested mean is farther than
            // thr from ref.
            if (x.count > x.stc * n - n / 8) {
                x.count = 1 - n;
            } else if (x.count > (x.stc - 1) * n) {
                x.countdown = length;
                x.centre = x.target = m;
                x.ramping = !(fabsf(m - x.ref) < x.thr);
            }
        }
        x.stable = true;
        x.count = x.count == INT_MAX ? INT_MAX : x.count + 1;
        ramp = x.ramping;
    }
    if (!ramp) {
        x.offset = 0.0f;
        return;
    }
    // Geometric: offset + g shrinks by c each step, so offset nears -g. Linear: offset drops by g
    // * c per step and reaches -g after length steps.
    if (x.mode != kOff) {
        const float g = wrap(x.target - x.ref);
        if (x.mode == kLinear) {
            x.offset = wrap(x.offset - wrap(g * x.c));
        } else {
            x.offset = wrap(wrap(wrap(x.offset + g) * x.c) - g);
        }
    }
    // When the countdown is found at zero, the move is folded in: ref takes the target, offset is
    // dropped, and any deferred coefficient is computed.
    if (x.countdown-- == 0) {
        x.offset = 0.0f;
        x.ref = x.target;
        x.count = 1 - n;
        x.ramping = false;
        if (x.detect) ++mAutomaticRecentres;
        if (x.deferred) {
            x.deferred = false;
            coefficient(x);
        }
    }
}

std::array<float, 3> IhtModel::relative() const {
    std::array<float, 3> r;
    for (int a = 0; a < 3; ++a) r[a] = wrap(wrap(mLast[a] - mAxes[a].ref) + mAxes[a].offset);
    return r;
}

// Rebases each axis before switching. Enabling detection keeps the output by setting ref = last -
// savedCurrent, and disabling it folds the offset into ref. Disabling smoothing zeroes ref, and a
// continuous tc change rebases the same way as enabling. Saved outputs within kThreeDegrees of
// zero snap to zero first.
void IhtModel::apply(const Params& p) {
    const bool on = mApplied.stc == 0 && p.stc != 0;
    const bool off = mApplied.stc != 0 && p.stc == 0;
    const bool smoothingOff = mApplied.mode != kOff && p.mode == kOff;
    const bool freeTc = mApplied.stc == 0 && p.stc == 0 && mApplied.mode != kOff &&
                        p.mode != kOff && p.tc != mApplied.tc;
    if (on || smoothingOff || freeTc) {
        for (float& a : mSavedCurrent) a = fabsf(a) < kThreeDegrees ? 0.0f : a;
    }
    for (int a = 0; a < 3; ++a) {
        Axis& x = mAxes[a];
        if (on) {
            x.ref = wrap(mLast[a] - mSavedCurrent[a]);
            x.offset = x.target = 0.0f;
            x.centre = mSavedCurrent[a];
            x.ramping = false;
        }
        if (off) {
            x.ref = wrap(x.ref - x.offset);
            x.offset = 0.0f;
        }
        if (smoothingOff) x.ref = 0.0f;
        if (freeTc) {
            x.ref = wrap(mLast[a] - mSavedCurrent[a]);
            x.offset = x.target = 0.0f;
        }
        // Every apply clears history and idles each axis not in a detected ramp, so counts
        // restart.
        x.detect = p.stc != 0;
        clearHistory(x);
        if (p.stc == 0 || !x.ramping) idle(x);
        // The default thrQ7 of 384 gives 384 / 65536 = kThreeDegrees.
        x.thr = static_cast<float>(static_cast<int16_t>(p.thrQ7)) / 65536.0f;
        x.stc = p.stc;
    }
    mApplied.stc = p.stc;
    setTc(p.tc);
    if (p.mode != mApplied.mode) {
        mApplied.mode = p.mode;
        for (Axis& x : mAxes) {
            x.mode = p.mode;
            x.offset = x.target = 0.0f;
        }
    }
    if (p.mode == kOff) {
        for (Axis& x : mAxes) {
            clearHistory(x);
            x.centre = 0.0f;
            idle(x);
        }
    }
    if (p.rate != 0) {
        if (p.tc != 0) setTc(p.tc);
        setRate(static_cast<uint32_t>(p.rate));
    } else {
        setTc(p.tc);
    }
    mLastApplied = p;
}

// Both reference requests are raised, so the next process lets ref follow that input and ends with
// mRefState at 1.
void IhtModel::reset() {
    const int32_t mode = mLinear ? kLinear : kGeometric;
    mPendingMode = mActiveMode = mode;
    mResetRequest = true;
    mRecMode = mSavedMode = mode;
    mSavedTc = 4;
    mSavedStc = 5;
    mRecState = kIdle;
    for (Axis& x : mAxes) {
        x.offset = x.target = 0.0f;
        clearHistory(x);
        idle(x);
    }
    mRefState = 0;
    mStartRequest = true;
    mApplyNeeded = false;
    if (mPendingTc != 8 || mPendingStc != 5 || mPendingThr != 384) mChanged = true;
    mPendingTc = 8;
    mPendingStc = 5;
    mPendingThr = 384;
    apply({static_cast<int32_t>(mRate), 8, mActiveMode, 384, 5});
}

void IhtModel::setTimeConstant(int32_t v) {
    // Values from 2 to 60 are kept; anything below 2, including 0 and negatives, becomes 1.
    v = v > 60 ? 60 : (v < 2 ? 1 : v);
    mChanged |= v != mPendingTc;
    mPendingTc = v;
}

void IhtModel::setStabilityTimeConstant(uint32_t v) {
    const int32_t s = static_cast<int32_t>(std::min<uint32_t>(v, 10));
    mChanged |= s != mPendingStc;
    mPendingStc = s;
}

void IhtModel::setThreshold(uint32_t v) {
    const int32_t t = static_cast<int32_t>(std::clamp<uint32_t>(v, 64, 1280));
    mChanged |= t != mPendingThr;
    mPendingThr = t;
}

void IhtModel::setSmoothing(int32_t enable) {
    const int32_t mode = enable == 0 ? kOff : (mLinear ? kLinear : kGeometric);
    mChanged |= mode != mPendingMode;
    mPendingMode = mode;
}

// With stc 0, a linear setting runs as geometric.
IhtModel::Params IhtModel::activeRecord() const {
    int32_t mode = mActiveMode;
    if (mode != kOff && mActiveStc == 0) mode = kGeometric;
    return {static_cast<int32_t>(mRate), mActiveTc, mode, mActiveThr, mActiveStc};
}

void IhtModel::process(const Triple& in, Matrix* matrix, std::array<int16_t, 2>* degrees) {
    // Staged values are adopted only while no re-centre runs; otherwise the active ones overwrite
    // them.
    if (mRecState == kIdle && mChanged) {
        mActiveTc = mPendingTc;
        mActiveMode = mPendingMode;
        mActiveThr = mPendingThr;
        mActiveStc = mPendingStc;
        apply(activeRecord());
    } else {
        mPendingTc = mActiveTc;
        mPendingMode = mActiveMode;
        mPendingThr = mActiveThr;
        mPendingStc = mActiveStc;
        if (mApplyNeeded) apply(activeRecord());
    }
    mChanged = mApplyNeeded = false;

    Sample sample{true, in};
    switch (mRecState) {
        // The last idle input is replayed for rate samples with detection off and tc 4. The output
        // is then saved and the original parameters are restored.
        case kRequested:
            mRecParams.stc = 0;
            mRecParams.tc = 4;
            mRecParams.mode = mRecMode;
            apply(mRecParams);
            // mSavedInput starts invalid, so a re-centre requested before any sample feeds zeros.
            sample = mSavedInput;
            mRecState = kRunning;
            break;
        case kRunning:
            if (mRecCountdown >= 1) {
                sample = mSavedInput;
                --mRecCountdown;
            } else {
                mSavedCurrent = relative();
                mRecState = kFinishing;
            }
            break;
        case kIdle:
            mSavedInput = sample;
            break;
    }

    for (int a = 0; a < 3; ++a) {
        // Scales the input by 2^-16; q7 undoes this.
        mLast[a] =
            sample.valid ? static_cast<float>(sample.q7[a]) * 3.0517578125e-05f * 0.5f : 0.0f;
        mAxes[a].in = mLast[a];
        if (mRefState == 0) mAxes[a].ref = mLast[a];
    }
    for (Axis& x : mAxes) update(x);

    if (mRecState == kFinishing) {
        mRecParams.stc = mSavedStc;
        mRecParams.tc = mSavedTc;
        mRecParams.mode = mSavedMode;
        apply(mRecParams);
        mRecState = kIdle;
        ++mManualRecentres;
    } else {
        // Refreshed on each sample so that apply rebases from the previous output.
        mSavedCurrent = relative();
    }

    // State 1 already stops ref from following the input; it turns into 2 one sample later.
    if (mRefState == 1) mRefState = 2;
    const std::array<float, 3> r = relative();
    float s[3], c[3];
    for (int a = 0; a < 3; ++a) {
        // Each angle is multiplied by 512 and converted to radians by pi/180.
        sincosf(((r[a] + r[a]) * 0.017453292f) * 64.0f * 4.0f, &s[a], &c[a]);
    }
    // yaw psi, pitch theta, roll phi: Rz(psi) Ry(-theta) Rx(-phi).
    const float e[9] = {
        c[0] * c[1],
        (-s[0] * c[2]) + ((c[0] * s[1]) * s[2]),
        (-s[0] * s[2]) - ((c[0] * s[1]) * c[2]),
        s[0] * c[1],
        (c[0] * c[2]) + ((s[0] * s[1]) * s[2]),
        (c[0] * s[2]) - ((s[0] * s[1]) * c[2]),
        s[1],
        -(c[1] * s[2]),
        c[1] * c[2],
    };
    // Entries are scaled by 16384 and clamped to int16.
    for (int k = 0; k < 9; ++k) {
        mMatrix[k] =
            static_cast<int32_t>(std::clamp<long>(lrintf(e[k] * 0.5f * 32768.0f), -32768, 32767));
    }
    if (mResetRequest) {
        mRefState = 0;
        mResetRequest = false;
    }
    if (mStartRequest) {
        mRefState = 1;
        mStartRequest = false;
    }
    if (matrix != nullptr) *matrix = mMatrix;
    // Only yaw and pitch are reported: q7 shifted right by 7, so r = kHalf gives 23040 >> 7 = 180.
    if (degrees != nullptr) {
        (*degrees)[0] = static_cast<int16_t>(q7(r[0]) >> 7);
        (*degrees)[1] = static_cast<int16_t>(q7(r[1]) >> 7);
    }
}

Triple IhtModel::last() const {
    return {q7(mLast[0]), q7(mLast[1]), q7(mLast[2])};
}

Triple IhtModel::current() const {
    const auto r = relative();
    return {q7(r[0]), q7(r[1]), q7(r[2])};
}

Triple IhtModel::reference() const {
    return {q7(mAxes[0].ref), q7(mAxes[1].ref), q7(mAxes[2].ref)};
}

// Pins ref and centre to the latest input and drops any ramp, so the output goes to zero at once.
void IhtModel::refAxisSet() {
    for (int a = 0; a < 3; ++a) {
        Axis& x = mAxes[a];
        x.offset = x.target = 0.0f;
        clearHistory(x);
        idle(x);
        x.ref = x.centre = mLast[a];
    }
}

void IhtModel::triggerRecenter() {
    // Ignored when smoothing is off or a re-centre is running, so a second trigger is dropped.
    if (mApplied.mode == kOff || mRecState != kIdle) return;
    mSavedMode = mApplied.mode;
    mSavedTc = mApplied.tc;
    mSavedStc = mApplied.stc;
    mRecCountdown = mApplied.rate - 1;
    mRecParams = mLastApplied;
    mRecState = kRequested;
}

}  // namespace iht_test
