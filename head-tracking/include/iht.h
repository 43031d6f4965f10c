// Head-orientation filter: turns head-sensor yaw, pitch and roll into an orientation relative to
// a reference direction that follows the head when it rests (automatic re-centring) or on request
// (manual re-centring), smoothed, as angles and as a rotation matrix.
//
// The filter allocates nothing. The caller asks iht_query_memory for the size of the state,
// allocates that many bytes (no alignment needed) and hands them to iht_init, which lays the state
// out inside them and returns a handle into them. The memory must outlive the handle; iht_close
// comes before the memory is freed.
//
// Angles cross this interface as int16 in 1/128 degree (Q7: 3 degrees is 384), yaw, pitch and roll
// in this order; the rotation matrix as nine int32 in Q14 (16384 is 1.0), row by row.
//
// Threads: the caller serialises every call on one handle. The handle's mutex only keeps the
// setters' pending values consistent with one another; iht_process reads and rewrites them without
// it, and iht_reset rewrites the filter's state outside it.
#ifndef IHT_H
#define IHT_H

#include <stdint.h>

#if defined(__GNUC__)
// Default visibility, so that a library built with hidden visibility still exports the filter.
#define IHT_EXPORT __attribute__((visibility("default")))
#else
#define IHT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct iht_config {
    uint64_t rate;         // samples per second, one per iht_process call; clamped to 20..208
    uint64_t linear_ramp;  // non-zero: smoothing on means linear ramps, else geometric
} iht_config;

// Smoothing modes.
enum {
    IHT_SMOOTHING_OFF = 0,
    IHT_SMOOTHING_GEOMETRIC = 1,
    IHT_SMOOTHING_LINEAR = 2,
};

// States of a manual re-centre request.
enum {
    IHT_RECENTER_IDLE = -1,
    IHT_RECENTER_FINISHING = 0,
    IHT_RECENTER_REQUESTED = 1,
    IHT_RECENTER_RUNNING = 2,
};

// Reference-axis states reported by iht_ref_axis_state_get.
enum {
    IHT_REF_AXIS_ACQUIRE = 0,   // the next sample becomes the reference
    IHT_REF_AXIS_ACQUIRED = 1,  // the reference was taken on the previous sample
    IHT_REF_AXIS_TRACKING = 2,
};

typedef struct iht_handle iht_handle;

// "1.3.0".
IHT_EXPORT const char* iht_get_version(void);

// Size in bytes of the state memory; the same for every configuration (config may be null).
IHT_EXPORT unsigned iht_query_memory(const iht_config* config);

// Lays out and initialises the state inside `memory` (at least iht_query_memory bytes, any
// alignment). Returns the handle, or null when config or memory is null.
IHT_EXPORT iht_handle* iht_init(const iht_config* config, void* memory);

// Back to the default parameters (time constant 8, stability time constant 5, threshold 384,
// smoothing on), cancels a manual re-centre and takes the next sample as the new reference.
IHT_EXPORT void iht_reset(iht_handle* handle);

// Parameter setters. A new value is pending until the start of the next iht_process, and is
// dropped when a manual re-centre is pending or running then. They return 0, or EINVAL for a
// null or closed handle.
IHT_EXPORT int iht_time_constant_param_set(iht_handle* handle, int32_t timeConstant);  // 1..60
IHT_EXPORT int iht_stability_time_constant_param_set(iht_handle* handle,
                                                     uint32_t stabilityTimeConstant);  // 0..10
IHT_EXPORT int iht_stability_detection_threshold_degree_param_set(
    iht_handle* handle,
    uint32_t thresholdQ7);  // 64..1280
IHT_EXPORT int iht_time_constant_smoothing_enable_set(iht_handle* handle, int32_t enable);

// One head-sensor sample: in = yaw, pitch, roll in Q7. Writes the relative orientation as a Q14
// rotation matrix (if matrixQ14 is not null) and as whole degrees of yaw and pitch (if
// degrees is not null). Does nothing for a null or closed handle or a null input.
// Real-time safe: no allocation, no lock, no system call.
IHT_EXPORT void iht_process(iht_handle* handle, const int16_t in[3], int32_t matrixQ14[9],
                            int16_t degrees[2]);

// Reads back, in Q7, the input the filter last used, the relative orientation and the reference.
// A null pointer skips that output. No allocation, no lock.
IHT_EXPORT void iht_ypr_get(iht_handle* handle, int16_t last[3], int16_t current[3],
                            int16_t reference[3]);

// The reference-axis state (IHT_REF_AXIS_*); IHT_REF_AXIS_ACQUIRE for a null or closed handle.
IHT_EXPORT int32_t iht_ref_axis_state_get(iht_handle* handle);

// The last input becomes the reference at once.
IHT_EXPORT void iht_ref_axis_set(iht_handle* handle);

// Asks for a manual re-centre over the next rate + 1 samples; ignored while smoothing is off or
// while one is already pending or running.
IHT_EXPORT void iht_manual_recentering_trigger(iht_handle* handle);

// Clears the handle and destroys its mutex; the caller frees the memory afterwards. A null or
// already closed handle is ignored.
IHT_EXPORT void iht_close(iht_handle* handle);

#ifdef __cplusplus
}
#endif

#endif  // IHT_H
