// The records of the head-orientation filter's state, all laid out inside the caller's memory.
//
// The layout is a contract with the state size and block offsets that callers size their memory
// by, so every record is pinned below. Angles inside are floats in units of 512 degrees (the Q7
// value divided by 65536): 180 degrees is 0.3515625.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "iht.h"

constexpr uint32_t kIhtHistoryCapacity = 208;  // one second at the highest rate
constexpr uint32_t kIhtMinRate = 20;
constexpr uint32_t kIhtMaxRate = 208;

struct iht_orientation {
    int32_t reserved0;
    int32_t kind;  // 2
    float yaw;
    float pitch;
    float roll;
    int16_t reserved1;  // 402 when cleared
    int32_t reserved2;
};

struct iht_input_sample {
    int32_t reserved0;
    int32_t kind;       // 1
    int32_t count;      // 16 once filled; fewer than 5 yields no angles
    int32_t values[8];  // yaw, pitch, roll in Q7, then zeros
    int32_t reserved1;
    int32_t word;    // 128 once filled, 32767 after a reset
    int32_t format;  // 2 once filled: only this format yields angles
};

struct iht_param_record {
    int32_t reserved;
    int32_t kind;  // 3
    int32_t rate;
    int32_t timeConstant;
    int32_t smoothingMode;
    int32_t thresholdQ7;
    int32_t stabilityTimeConstant;
};

struct iht_axis_set;
struct iht_engine;
struct iht_recenter_request;

// One axis: a one-second history of its input, stability detection on its variance, and the
// reference and offset that re-centring moves.
struct iht_axis_tracker {
    int32_t stabilityTimeConstant;  // 0: stability detection off
    int32_t timeConstant;
    uint32_t rate;  // samples per second, also the history length
    float coefficient;
    float offset;
    float reference;
    float input;
    float mean;
    float variance;
    float stableCentre;
    float threshold;
    int32_t smoothingMode;
    float rampTarget;
    int32_t stableCount;
    int32_t rampCountdown;
    uint32_t historyWriteIndex;
    uint32_t historyCount;
    int32_t stable;
    int32_t ramping;
    int32_t deferred;  // recompute the coefficient when the running ramp ends
    int32_t bypass;
    int32_t detection;
    float history[kIhtHistoryCapacity];
    int32_t reserved0;
    uint8_t reserved1[8];
    iht_axis_set* axisSet;
};

enum IhtAxis : int { kIhtYaw = 0, kIhtPitch = 1, kIhtRoll = 2, kIhtAxisCount = 3 };

struct iht_axis_set {
    iht_orientation* lastInput;
    int32_t reserved0;
    void* reserved1;
    int32_t detectionOn;
    int32_t appliedRate;
    int32_t appliedSmoothingMode;
    int32_t appliedTimeConstant;
    int32_t appliedStabilityTimeConstant;
    int32_t stableAxes;  // consecutive stable tracker updates, shared by the three trackers
    iht_axis_tracker* trackers[kIhtAxisCount];  // yaw, pitch, roll
    iht_orientation* reference;
    iht_orientation* offset;
    iht_orientation* reserved2[3];
    uint8_t reserved3[8];
};

// Transitions recorded by the last parameter application.
enum : int32_t {
    kIhtChangeDetectionOn = 1 << 0,
    kIhtChangeDetectionOff = 1 << 1,
    kIhtChangeSmoothingOff = 1 << 2,
    kIhtChangeTimeConstant = 1 << 3,
};

struct iht_filter;

struct iht_engine {
    iht_filter* filter;
    iht_axis_set* axisSet;
    iht_input_sample* input;        // the sample the trackers get in this call
    iht_orientation* savedCurrent;  // relative orientation after the previous call
    iht_param_record* lastApplied;
    int32_t changeFlags;
    int32_t reserved;
    iht_orientation* matrixInput;
};

struct iht_recenter_request {
    int32_t smoothingMode;  // how a manual re-centre ramps
    int32_t savedSmoothingMode;
    int32_t savedTimeConstant;
    int32_t savedStabilityTimeConstant;
    int32_t reserved;
    int32_t countdown;
    int32_t state;                 // IHT_RECENTER_*
    iht_input_sample* savedInput;  // the input frozen while the re-centre runs
    iht_param_record* params;
    iht_filter* filter;
};

struct iht_filter {
    int32_t processing;  // 1 while iht_process runs
    int32_t resetRequest;
    int32_t running;
    int32_t startRequest;
    int32_t referenceSet;
    int32_t refAxisState;  // IHT_REF_AXIS_*
    int32_t reserved0[3];
    void* reservedRecords[2];
    void* reserved1;
    int32_t* matrixQ14;  // the last computed matrix, nine int32
    iht_engine* engine;
    iht_recenter_request* request;
};

// The handle. Its first field is the platform mutex, which guards only the pending parameters,
// the smoothing switch and the changed flag; the caller serialises everything else.
//
// The record is 264 bytes on 64-bit targets with a 40-byte mutex: glibc on x86-64 and bionic on
// aarch64 (int32_t[10], 4-byte aligned; the pointer after it still lands on offset 40). glibc on
// aarch64 has a 48-byte mutex and would need the mutex kept in a 40-byte slot of its own making.
struct iht_handle {
    pthread_mutex_t mutex;
    iht_filter* filter;  // null once closed
    int32_t pendingTimeConstant;
    int32_t activeTimeConstant;
    int32_t smoothingSwitch;
    int32_t pendingSmoothingMode;
    int32_t activeSmoothingMode;
    int32_t pendingThresholdQ7;
    int32_t activeThresholdQ7;
    int32_t pendingStabilityTimeConstant;
    int32_t activeStabilityTimeConstant;
    int32_t reservedPairs[3][2];  // pending/active, copied with the parameters
    int32_t reservedState;        // the reference-axis state last reported
    int32_t changed;              // a setter changed a pending value
    int32_t applyNeeded;          // active values taken over but not yet applied
    uint32_t rate;
    int32_t linearRamp;
    int32_t staging[16];  // the three input angles widened, then zeros
    uint8_t reserved0[28];
    iht_param_record* params;
    iht_input_sample* stagingSample;
    iht_orientation* outputScratch;
    uint8_t reserved1[16];
};

static_assert(sizeof(iht_orientation) == 28);
static_assert(sizeof(iht_input_sample) == 56);
static_assert(sizeof(iht_param_record) == 28);
#if defined(__LP64__)
static_assert(sizeof(pthread_mutex_t) == 40, "the handle layout needs a 40-byte platform mutex");
static_assert(offsetof(iht_axis_tracker, history) == 88);
static_assert(offsetof(iht_axis_tracker, axisSet) == 936);
static_assert(sizeof(iht_axis_tracker) == 944);
static_assert(offsetof(iht_axis_set, detectionOn) == 24);
static_assert(offsetof(iht_axis_set, trackers) == 48);
static_assert(sizeof(iht_axis_set) == 120);
static_assert(offsetof(iht_engine, changeFlags) == 40);
static_assert(sizeof(iht_engine) == 56);
static_assert(offsetof(iht_recenter_request, savedInput) == 32);
static_assert(sizeof(iht_recenter_request) == 56);
static_assert(offsetof(iht_filter, reservedRecords) == 40);
static_assert(sizeof(iht_filter) == 88);
static_assert(offsetof(iht_handle, filter) == 40);
static_assert(offsetof(iht_handle, staging) == 128);
static_assert(offsetof(iht_handle, params) == 224);
static_assert(offsetof(iht_handle, reserved1) == 248);
static_assert(sizeof(iht_handle) == 264);
#endif

// Steps shared between the interface and the trackers.
void iht_axis_coefficient_update(iht_axis_tracker* tracker, int32_t timeConstant, uint32_t rate);
void iht_axes_time_constant_set(iht_axis_set* axisSet, int32_t timeConstant);
void iht_axes_rate_set(iht_axis_set* axisSet, uint32_t rate);
void iht_axis_update(iht_axis_tracker* tracker);
void iht_axis_history_clear(iht_axis_tracker* tracker);
void iht_axis_idle(iht_axis_tracker* tracker);
void iht_orientation_compute(iht_engine* engine, iht_orientation* last, iht_orientation* reference,
                             iht_orientation* current);
void iht_params_apply(iht_engine* engine, const iht_param_record* record);
void iht_orientation_clear(iht_orientation* record);
float iht_wrap(float angle);
