// Axis trackers: history, stability detection, automatic re-centring ramps and the application
// of a parameter record. Everything here runs inside iht_process or a setter's later take-over:
// no allocation, no lock. Single precision throughout, in the order written: the outputs are
// compared bit for bit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "iht_records.h"

namespace {

// Angles are Q7 degrees divided by 65536, as iht_params_apply converts the threshold, so 180
// degrees is 23040 / 65536 = 0.3515625.
constexpr float kHalfTurn = 0.3515625f;      // 180 degrees
constexpr float kFullTurn = 0.703125f;       // 360 degrees
// 384 / 65536 is 3 degrees, the same value that a threshold record of 384 turns into.
constexpr float kSmallAngle = 0.005859375f;  // 3 degrees
constexpr float kMinusTwoOverLn2 = -2.885390043f;

// The geometric coefficient e^(-16/n) as 2^x by a cubic whose coefficients add up to 1.
float geometricCoefficient(int32_t sampleCount) {
    // x = -16 / (n ln 2), so 2^x = e^(-16/n). It is split into an integer k for ldexp and a
    // fraction r in [0, 1) for the cubic.
    const float q = kMinusTwoOverLn2 / static_cast<float>(sampleCount);
    const float x = 8.0f * q;
    const float k = std::floor(x);
    const float r = x - k;
    // The cubic is 1 at r = 0 and 2 at r = 1, so the result stays continuous where floor(x) steps.
    // Worked: n = 400 gives x ≈ -0.0577, k = -1, r ≈ 0.9423, cubic ≈ 1.9222 and a result of ≈
    // 0.9611.
    const float cubic = (r * r * r * 0.05889892578125f) +
                        ((r * r * 0.25482177734375f) + ((r * 0.686279296875f) + 1.0f));
    return std::ldexp(1.0f, static_cast<int>(k)) * cubic;
}

// Clears the components below 3 degrees in the saved relative orientation itself.
void clearSmallComponents(iht_orientation* o) {
    // Works in place, so the caller's saved record loses these components. That is what makes the
    // output exactly 0 on those axes after a transition.
    for (float* a : {&o->yaw, &o->pitch, &o->roll}) {
        if (std::fabs(*a) < kSmallAngle) *a = 0.0f;
    }
}

float component(const iht_orientation* o, int axis) {
    // Any index other than yaw or pitch reads roll.
    return axis == kIhtYaw ? o->yaw : axis == kIhtPitch ? o->pitch : o->roll;
}

}  // namespace

float iht_wrap(float angle) {
    while (angle < -kHalfTurn) angle += kFullTurn;
    while (angle > kHalfTurn) angle -= kFullTurn;
    return angle;
}

void iht_orientation_clear(iht_orientation* record) {
    std::memset(record, 0, sizeof(*record));
    record->kind = 2;
    record->reserved1 = 402;
}

void iht_axis_history_clear(iht_axis_tracker* t) {
    // Only the sliding window and its statistics restart; reference, offset and ramp stay as they
    // are. The next update then reads zeros as the oldest samples.
    t->historyWriteIndex = 0;
    t->historyCount = 0;
    t->mean = 0.0f;
    t->variance = 0.0f;
    std::memset(t->history, 0, sizeof(t->history));
}

void iht_axis_idle(iht_axis_tracker* t) {
    t->stable = 0;
    t->ramping = 0;
    t->deferred = 0;
    // At 50 Hz the count starts at -49, so one second of stable samples passes before it turns
    // positive.
    t->stableCount = 1 - static_cast<int32_t>(t->rate);
    t->rampCountdown = 0;
}

void iht_axis_coefficient_update(iht_axis_tracker* t, int32_t timeConstant, uint32_t rate) {
    // With bypass, iht_axis_update only empties the window on each call, so no offset or ramp
    // runs.
    if (timeConstant == 0 || rate == 0 || t->smoothingMode == IHT_SMOOTHING_OFF) {
        t->bypass = 1;
        t->coefficient = 1.0f;
        return;
    }
    t->bypass = 0;
    const int32_t n = timeConstant * static_cast<int32_t>(rate);
    if (t->smoothingMode == IHT_SMOOTHING_LINEAR) {
        // n = 8 * 50 = 400 gives 0.01 of the ramp distance per sample. The 400 >> 2 = 100
        // countdown steps of iht_axis_update then cover the whole distance.
        t->coefficient = 4.0f * (1.0f / static_cast<float>(n));
    } else if (t->detection) {
        // Detection takes the exact e^(-16/n), 0.9611 for n = 400; without it the first-order 1 -
        // 16/n gives 0.96.
        t->coefficient = geometricCoefficient(n);
    } else {
        t->coefficient = 1.0f + (-16.0f / static_cast<float>(n));
    }
}

namespace {

// A running ramp keeps its coefficient (and so its step size) until it ends.
void setOrDefer(iht_axis_tracker* t) {
    // The flag is taken up when the ramp ends in iht_axis_update, which then recomputes the
    // coefficient from the stored time constant and rate.
    if (t->ramping && t->stabilityTimeConstant != 0) {
        t->deferred = 1;
    } else {
        t->deferred = 0;
        iht_axis_coefficient_update(t, t->timeConstant, t->rate);
    }
}

}  // namespace

void iht_axes_time_constant_set(iht_axis_set* s, int32_t timeConstant) {
    s->appliedTimeConstant = timeConstant;
    for (iht_axis_tracker* t : s->trackers) {
        // Stored at once even when the coefficient waits: the ramp length in iht_axis_update reads
        // it on the next sample.
        t->timeConstant = timeConstant;
        setOrDefer(t);
    }
}

void iht_axes_rate_set(iht_axis_set* s, uint32_t rate) {
    s->appliedRate = static_cast<int32_t>(rate);
    for (iht_axis_tracker* t : s->trackers) {
        // The rate also sets the window length that iht_axis_update reads, whatever setOrDefer
        // decides for the coefficient.
        t->rate = rate;
        setOrDefer(t);
    }
}

// Called on the caller's processing thread; no allocation, no lock.
void iht_axis_update(iht_axis_tracker* t) {
    if (t->bypass) {
        iht_axis_history_clear(t);
        return;
    }
    // The window holds one second of samples: rate entries, each weighted 1/n.
    const uint32_t n = t->rate;
    const int32_t rate = static_cast<int32_t>(n);
    t->historyCount = n;
    // history[i] is the sample written n calls ago, or 0 after a clear. Taking w times it out and
    // adding w times the input slides the mean by one sample.
    const uint32_t i = t->historyWriteIndex;
    const float w = 1.0f / static_cast<float>(n);
    // Only the removal of the oldest sample is wrapped: the mean is a plain sum of the samples.
    const float m = iht_wrap(t->mean - w * t->history[i]) + w * t->input;
    t->mean = m;
    t->history[i] = t->input;
    float variance = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        // Deviations are wrapped, so samples on either side of ±180 degrees count by their short
        // distance.
        const float d = iht_wrap(t->history[k] - m);
        variance += (d * d) * w;
    }
    t->variance = variance;
    t->historyWriteIndex = (i + 1 == n) ? 0 : i + 1;

    // Ramp length is a quarter of the time constant in samples: (8 * 50) >> 2 = 100.
    const uint32_t rampLength = static_cast<uint32_t>(t->timeConstant * rate) >> 2;
    if (!t->detection) {
        // Continuous re-centring: every sample restarts the ramp toward the present input.
        t->ramping = 1;
        t->rampTarget = t->input;
        // The countdown is reset before the decrement below, so it stays at rampLength - 1. The
        // reference therefore never jumps unless rampLength is 0; only the offset pulls the output
        // toward the input.
        t->rampCountdown = static_cast<int32_t>(rampLength);
    } else if (t->threshold * t->threshold < variance) {
        t->axisSet->stableAxes = 0;
        t->stableCount = 0;
        t->stable = 0;
        // A ramp that is already running continues through unstable samples; otherwise the offset
        // is dropped.
        if (!t->ramping) {
            t->offset = 0.0f;
            return;
        }
    } else {
        iht_axis_set* s = t->axisSet;
        // The shared tally is capped at 3. While an increment leaves it at 2 or below, the tracker
        // that made it restarts its count, so the first two stable updates after an unstable
        // sample start from 0.
        if (s->stableAxes <= 2) {
            ++s->stableAxes;
            if (s->stableAxes <= 2) t->stableCount = 0;
        }
        if (!t->ramping && std::fabs(t->stableCentre - m) > t->threshold) {
            const int32_t st = t->stabilityTimeConstant;
            // Worked for st = 5 at 50 Hz: a count above 250 - 6 = 244 starts over at -49, and a
            // count from 201 to 244 starts a ramp.
            if (t->stableCount > st * rate - static_cast<int32_t>(n >> 3)) {
                t->stableCount = 1 - rate;
            } else if (t->stableCount > (st - 1) * rate) {
                t->ramping = 1;
                t->rampCountdown = static_cast<int32_t>(rampLength);
                // The centre is recorded even when the ramp is cancelled below, so the same
                // resting place does not set off a ramp on the next sample.
                t->stableCentre = m;
                t->rampTarget = m;
                // Resting within the threshold of the reference: nothing to move.
                if (std::fabs(m - t->reference) < t->threshold) t->ramping = 0;
            }
        }
        t->stable = 1;
        // Saturates: a head resting for months must not wrap the count negative, which would
        // hold off the next re-centre for as long again. Every test of the count is far below.
        if (t->stableCount < std::numeric_limits<int32_t>::max()) ++t->stableCount;
        if (!t->ramping) {
            t->offset = 0.0f;
            return;
        }
    }

    // With smoothing off the offset stays unchanged, but the countdown still runs and the
    // reference still jumps at its end.
    if (t->smoothingMode != IHT_SMOOTHING_OFF) {
        const float g = iht_wrap(t->rampTarget - t->reference);
        if (t->smoothingMode == IHT_SMOOTHING_LINEAR) {
            // Each step moves the offset by g times the coefficient. After rampLength steps the
            // offset is about -g, so input - reference + offset nears 0 for an input at the
            // target.
            t->offset = iht_wrap(t->offset - iht_wrap(g * t->coefficient));
        } else {
            // Here offset + g is multiplied by the coefficient at each step. With the input at the
            // target, the relative output g + offset falls as g * c^k.
            const float h = iht_wrap(iht_wrap(t->offset + g) * t->coefficient);
            t->offset = iht_wrap(h - g);
        }
    }
    // With a countdown of 100, the jump comes on the 101st call. The offset is then folded into
    // the reference, so the output becomes input - target.
    if (t->rampCountdown == 0) {
        t->offset = 0.0f;
        t->reference = t->rampTarget;
        t->stableCount = 1 - rate;
        t->ramping = 0;
        if (t->deferred) {
            t->deferred = 0;
            iht_axis_coefficient_update(t, t->timeConstant, t->rate);
        }
        // -1 marks the end; wherever a ramp starts, the countdown is set again.
        t->rampCountdown = -1;
    } else {
        --t->rampCountdown;
    }
}

void iht_orientation_compute(iht_engine* engine, iht_orientation* last, iht_orientation* reference,
                             iht_orientation* current) {
    // The set's records are brought up to date first, so the reference output and the relative
    // angles use the same values.
    iht_axis_set* s = engine->axisSet;
    s->reference->yaw = s->trackers[kIhtYaw]->reference;
    s->reference->pitch = s->trackers[kIhtPitch]->reference;
    s->reference->roll = s->trackers[kIhtRoll]->reference;
    s->offset->yaw = s->trackers[kIhtYaw]->offset;
    s->offset->pitch = s->trackers[kIhtPitch]->offset;
    s->offset->roll = s->trackers[kIhtRoll]->offset;
    if (last != nullptr) *last = *s->lastInput;
    if (reference != nullptr) *reference = *s->reference;
    if (current != nullptr) {
        *current = *s->lastInput;
        // The other fields come from the copy above. Each angle is input minus reference plus
        // offset, wrapped after every step.
        current->yaw = iht_wrap(iht_wrap(s->lastInput->yaw - s->reference->yaw) + s->offset->yaw);
        current->pitch =
            iht_wrap(iht_wrap(s->lastInput->pitch - s->reference->pitch) + s->offset->pitch);
        current->roll =
            iht_wrap(iht_wrap(s->lastInput->roll - s->reference->roll) + s->offset->roll);
    }
}

void iht_params_apply(iht_engine* engine, const iht_param_record* record) {
    iht_axis_set* s = engine->axisSet;
    iht_orientation* saved = engine->savedCurrent;
    const iht_orientation* last = s->lastInput;
    const int32_t stc = record->stabilityTimeConstant;
    const int32_t mode = record->smoothingMode;
    const int32_t tc = record->timeConstant;
    const int32_t prevStc = s->appliedStabilityTimeConstant;
    const int32_t prevMode = s->appliedSmoothingMode;

    // The locals below compare the record with the previously applied values to find transitions.
    s->detectionOn = stc != 0;
    const bool detectionOn = prevStc == 0 && stc != 0;
    const bool detectionOff = prevStc != 0 && stc == 0;
    const bool smoothingOff = prevMode != IHT_SMOOTHING_OFF && mode == IHT_SMOOTHING_OFF;
    const bool timeConstantFree = prevStc == 0 && stc == 0 && prevMode != IHT_SMOOTHING_OFF &&
                                  mode != IHT_SMOOTHING_OFF && tc != s->appliedTimeConstant;
    // Overwritten on each apply, so it holds only this call's transitions.
    engine->changeFlags = (detectionOn ? kIhtChangeDetectionOn : 0) |
                          (detectionOff ? kIhtChangeDetectionOff : 0) |
                          (smoothingOff ? kIhtChangeSmoothingOff : 0) |
                          (timeConstantFree ? kIhtChangeTimeConstant : 0);

    // Each transition keeps the relative orientation where it is (up to the small components
    // dropped), except switching smoothing off, which makes it the absolute one.
    if (detectionOn) {
        clearSmallComponents(saved);
        for (int a = 0; a < kIhtAxisCount; ++a) {
            iht_axis_tracker* t = s->trackers[a];
            // With offset 0, reference = last - saved keeps input - reference at the saved
            // relative value, so the output does not jump.
            t->reference = iht_wrap(component(last, a) - component(saved, a));
            t->offset = 0.0f;
            t->rampTarget = 0.0f;
            t->stableCentre = component(saved, a);
            t->ramping = 0;
        }
    }
    if (detectionOff) {
        for (iht_axis_tracker* t : s->trackers) {
            // Folding the offset into the reference keeps input - reference + offset unchanged
            // with the offset at 0.
            t->reference = iht_wrap(t->reference - t->offset);
            t->offset = 0.0f;
        }
    }
    if (smoothingOff) {
        clearSmallComponents(saved);
        for (iht_axis_tracker* t : s->trackers) t->reference = 0.0f;
    }
    if (timeConstantFree) {
        clearSmallComponents(saved);
        for (int a = 0; a < kIhtAxisCount; ++a) {
            iht_axis_tracker* t = s->trackers[a];
            // The same re-basing as switching detection on, but stableCentre and ramping stay as
            // they are.
            t->reference = iht_wrap(component(last, a) - component(saved, a));
            t->offset = 0.0f;
            t->rampTarget = 0.0f;
        }
    }
    // Every window is emptied on each apply. Without detection every tracker is also idled; with
    // detection only those not ramping are.
    for (iht_axis_tracker* t : s->trackers) {
        t->detection = stc != 0;
        if (stc == 0) {
            iht_axis_history_clear(t);
            iht_axis_idle(t);
        }
        iht_axis_history_clear(t);
        // A running ramp survives a parameter change while detection and smoothing stay on.
        if (!t->ramping) iht_axis_idle(t);
    }

    // Read as int16 and divided by 65536: the default 384 gives 0.005859375.
    const float threshold =
        static_cast<float>(static_cast<int16_t>(record->thresholdQ7)) / 65536.0f;
    s->appliedStabilityTimeConstant = stc;
    for (iht_axis_tracker* t : s->trackers) {
        t->threshold = threshold;
        t->stabilityTimeConstant = stc;
    }
    iht_axes_time_constant_set(s, tc);  // the coefficient still sees the old mode here

    // A mode change drops offset and target, so smoothing starts again from the present reference.
    if (mode != s->appliedSmoothingMode) {
        s->appliedSmoothingMode = mode;
        for (iht_axis_tracker* t : s->trackers) {
            t->smoothingMode = mode;
            t->offset = 0.0f;
            t->rampTarget = 0.0f;
        }
    }
    if (mode == IHT_SMOOTHING_OFF) {
        for (iht_axis_tracker* t : s->trackers) {
            iht_axis_history_clear(t);
            t->stableCentre = 0.0f;
            iht_axis_idle(t);
        }
    }
    // The time constant is set again after the mode is stored, so the coefficient is recomputed
    // with the new mode, and rate_set recomputes it once more with the new rate. With tc 0 only
    // rate_set runs, and it bypasses.
    const uint32_t rate = static_cast<uint32_t>(record->rate);
    if (rate != 0) {
        if (tc != 0) iht_axes_time_constant_set(s, tc);
        iht_axes_rate_set(s, rate);
    } else {
        iht_axes_time_constant_set(s, tc);
    }

    iht_param_record* applied = engine->lastApplied;
    applied->reserved = record->reserved;
    applied->rate = record->rate;
    applied->timeConstant = tc;
    applied->smoothingMode = mode;
    applied->thresholdQ7 = record->thresholdQ7;
    applied->stabilityTimeConstant = stc;
}
