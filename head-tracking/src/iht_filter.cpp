// The iht_* interface: state layout in the caller's memory, parameter sets and their take-over,
// the manual re-centre, the per-sample entry and the orientation outputs.
#include <errno.h>
#include <pthread.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "iht.h"
#include "iht_records.h"

namespace {

// Fixed size of the whole state; the static_assert below requires it to equal the end of the last
// block, 8699 plus 28 bytes of orientation record, which is 8727.
constexpr unsigned kStateSizeInBytes = 8727;
// The rounding step in block(): a start address is cleared down to a multiple of this.
constexpr uintptr_t kBlockAlignment = 32;

// Start offsets of the blocks inside the caller's memory. Each block starts at the first 32-byte
// boundary at or above offset - 31 and reserves its size plus 31 bytes, so the memory needs no
// alignment of its own. Callers size their memory by this table: it must not move.
enum Block : int {
    kBlockHandle,
    kBlockFilter,
    kBlockMatrix,
    kBlockReserved0,
    kBlockReserved1,
    kBlockEngine,
    kBlockEngineInput,
    kBlockAxisSet,
    kBlockLastInput,
    kBlockReference,
    kBlockOffset,
    kBlockYaw,
    kBlockPitch,
    kBlockRoll,
    kBlockReservedOrientation0,
    kBlockReservedOrientation1,
    kBlockReservedOrientation2,
    kBlockSavedCurrent,
    kBlockLastApplied,
    kBlockMatrixInput,
    kBlockRequest,
    kBlockSavedInput,
    kBlockRecenterParams,
    kBlockHandleParams,
    kBlockHandleStaging,
    kBlockHandleScratch,
    kBlockCount,
};

// offset is the highest address the block may start at; block() rounds it down, so the real start
// lies between offset - 31 and offset.
struct BlockPlace {
    unsigned offset;
    unsigned sizeInBytes;
};

// Entries chain through their sizes: with a 264-byte handle, 31 + 264 + 31 puts the filter at 326,
// and the filter's 88 bytes put the matrix at 326 + 88 + 31 = 445.
constexpr std::array<BlockPlace, kBlockCount> kBlocks = {{
    {31, sizeof(iht_handle)},
    {326, sizeof(iht_filter)},
    {445, 9 * sizeof(int32_t)},
    {512, 28},
    {571, 56},
    {658, sizeof(iht_engine)},
    {745, sizeof(iht_input_sample)},
    {832, sizeof(iht_axis_set)},
    {983, sizeof(iht_orientation)},
    {1042, sizeof(iht_orientation)},
    {1101, sizeof(iht_orientation)},
    {1160, sizeof(iht_axis_tracker)},
    {2135, sizeof(iht_axis_tracker)},
    {3110, sizeof(iht_axis_tracker)},
    {4085, sizeof(iht_orientation)},
    {4144, sizeof(iht_orientation)},
    {4203, sizeof(iht_orientation)},
    {4262, sizeof(iht_orientation)},
    {4321, sizeof(iht_param_record)},
    {4380, sizeof(iht_orientation)},
    {4439, sizeof(iht_recenter_request)},
    {4526, sizeof(iht_input_sample)},
    {4613, sizeof(iht_param_record)},
    {8553, sizeof(iht_param_record)},
    {8612, sizeof(iht_input_sample)},
    {8699, sizeof(iht_orientation)},
}};

// The re-centre parameter record ends at 4613 + 28 = 4641; plus 31 and this gap, 4641 + 31 + 3881
// = 8553, the handle's parameter record.
constexpr unsigned kReservedGapInBytes = 3881;  // between the re-centre and the handle's records

// Checked at compile time, so resizing any record stops the build instead of silently shifting
// blocks. The check is that each offset equals the previous offset plus its size plus 31 (plus the
// gap before the handle's records), and that the last block ends exactly at the state size.
constexpr bool blocksChainAndFit() {
    for (int k = 1; k < kBlockCount; ++k) {
        const unsigned gap = k == kBlockHandleParams ? kReservedGapInBytes : 0;
        if (kBlocks[k].offset != kBlocks[k - 1].offset + kBlocks[k - 1].sizeInBytes + 31 + gap) {
            return false;
        }
    }
    return kBlocks[kBlockCount - 1].offset + kBlocks[kBlockCount - 1].sizeInBytes ==
           kStateSizeInBytes;
}
static_assert(blocksChainAndFit(), "block table out of step with the state size");

// With memory at 0x1005, the handle's offset 31 gives 0x1024, rounded down to 0x1020, 27 bytes in.
// Since a start never exceeds memory plus offset, every block ends inside the state, and since it
// never falls below offset - 31, it never overlaps the block before.
template <typename T>
T* block(void* memory, Block k) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(memory) + kBlocks[k].offset;
    return reinterpret_cast<T*>(start & ~(kBlockAlignment - 1));
}

constexpr int32_t kDefaultTimeConstant = 8;
constexpr int32_t kDefaultThresholdQ7 = 384;  // 3 degrees
constexpr int32_t kDefaultStabilityTimeConstant = 5;
// Time constant used while a manual re-centre runs.
constexpr int32_t kRecenterTimeConstant = 4;
constexpr int32_t kStagingWord = 128;
constexpr int32_t kResetWord = 32767;
constexpr int32_t kFormatAngles = 2;
// An input sample with fewer values than this yields zero angles in iht_process.
constexpr int32_t kMinAngleCount = 5;

void paramRecordInit(iht_param_record* r) {
    std::memset(r, 0, sizeof(*r));
    // iht_process and the re-centre copy records by value; kind must hold the value the records
    // header lists.
    r->kind = 3;
}

void inputSampleInit(iht_input_sample* s) {
    std::memset(s, 0, sizeof(*s));
    // iht_process copies the staged sample into the engine only when kind is 1, so the staging
    // sample needs this from init onward.
    s->kind = 1;
}

// The mode that "smoothing on" selects, fixed by the config's linear_ramp at init.
int32_t defaultSmoothingMode(const iht_handle* h) {
    return h->linearRamp ? IHT_SMOOTHING_LINEAR : IHT_SMOOTHING_GEOMETRIC;
}

void clearReservedWords(iht_handle* h) {
    h->reservedState = 0;
    std::memset(h->reserved0, 0, sizeof(h->reserved0));
}

// Without stability detection only geometric smoothing is used.
void buildParams(iht_handle* h) {
    iht_param_record* r = h->params;
    r->rate = static_cast<int32_t>(h->rate);
    r->timeConstant = h->activeTimeConstant;
    if (h->activeSmoothingMode == IHT_SMOOTHING_OFF) {
        r->smoothingMode = IHT_SMOOTHING_OFF;
    } else {
        r->smoothingMode =
            h->activeStabilityTimeConstant != 0 ? h->activeSmoothingMode : IHT_SMOOTHING_GEOMETRIC;
    }
    r->thresholdQ7 = h->activeThresholdQ7;
    r->stabilityTimeConstant = h->activeStabilityTimeConstant;
}

void copyPendingToActive(iht_handle* h) {
    h->activeTimeConstant = h->pendingTimeConstant;
    h->activeSmoothingMode = h->pendingSmoothingMode;
    h->activeThresholdQ7 = h->pendingThresholdQ7;
    h->activeStabilityTimeConstant = h->pendingStabilityTimeConstant;
    // Column 0 of each reserved pair is the pending value and column 1 the active one.
    for (auto& pair : h->reservedPairs) pair[1] = pair[0];
}

void copyActiveToPending(iht_handle* h) {
    h->pendingTimeConstant = h->activeTimeConstant;
    h->pendingSmoothingMode = h->activeSmoothingMode;
    h->pendingThresholdQ7 = h->activeThresholdQ7;
    h->pendingStabilityTimeConstant = h->activeStabilityTimeConstant;
    for (auto& pair : h->reservedPairs) pair[0] = pair[1];
}

// New parameters take effect only between manual re-centres: one that is pending or running
// drops them, so that it can restore exactly what it saved.
void takeOverParams(iht_handle* h) {
    iht_engine* engine = h->filter->engine;
    if (h->filter->request->state == IHT_RECENTER_IDLE && h->changed == 1) {
        copyPendingToActive(h);
        h->changed = 0;
        h->applyNeeded = 1;
        buildParams(h);
        iht_params_apply(engine, h->params);
        h->applyNeeded = 0;
    } else {
        copyActiveToPending(h);
        h->changed = 0;
        if (h->applyNeeded) {
            buildParams(h);
            iht_params_apply(engine, h->params);
            h->applyNeeded = 0;
        }
    }
}

// Runs before the trackers update. While idle it records each live sample, so a request can freeze
// the last one. A request applies the saved parameters with stability detection off and time
// constant 4, then feeds the frozen sample for countdown further calls. At rate 20 the countdown
// is 19: one requesting call, 19 frozen calls and one finishing call, 21 in all, and the finishing
// call's trackers get the live sample.
void recenterBeforeUpdates(iht_filter* f) {
    iht_recenter_request* r = f->request;
    iht_engine* e = f->engine;
    switch (r->state) {
        case IHT_RECENTER_REQUESTED:
            r->params->stabilityTimeConstant = 0;
            r->params->timeConstant = kRecenterTimeConstant;
            r->params->smoothingMode = r->smoothingMode;
            iht_params_apply(e, r->params);
            *e->input = *r->savedInput;
            r->state = IHT_RECENTER_RUNNING;
            break;
        case IHT_RECENTER_RUNNING:
            if (r->countdown >= 1) {
                *e->input = *r->savedInput;
                --r->countdown;
            } else {
                // The countdown has run out: the current orientation is stored in savedCurrent
                // before this call's update, and recenterAfterUpdates restores the parameters in
                // this same call.
                iht_orientation_compute(e, nullptr, nullptr, e->savedCurrent);
                r->state = IHT_RECENTER_FINISHING;
            }
            break;
        case IHT_RECENTER_IDLE:
            *r->savedInput = *e->input;
            break;
        default:
            break;
    }
}

// A finishing re-centre restores the smoothing mode, time constant and stability time constant
// saved at the trigger and goes idle in the same call, so the state before-updates step never sees
// FINISHING. Any other state refreshes savedCurrent after this call's update.
void recenterAfterUpdates(iht_filter* f) {
    iht_recenter_request* r = f->request;
    iht_engine* e = f->engine;
    if (r->state == IHT_RECENTER_FINISHING) {
        r->params->stabilityTimeConstant = r->savedStabilityTimeConstant;
        r->params->timeConstant = r->savedTimeConstant;
        r->params->smoothingMode = r->savedSmoothingMode;
        iht_params_apply(e, r->params);
        r->state = IHT_RECENTER_IDLE;
    } else {
        iht_orientation_compute(e, nullptr, nullptr, e->savedCurrent);
    }
}

// Angles are in units of 512 degrees, so Q7 is the angle times 65536: 0.3515625 (180 degrees)
// gives 23040. Values beyond the int16 range saturate.
int16_t toQ7(float angle) {
    const long q7 = std::lrint((angle + angle) * 32768.0f);
    return static_cast<int16_t>(q7 < SHRT_MIN ? SHRT_MIN : q7 > SHRT_MAX ? SHRT_MAX : q7);
}

int32_t toQ14(float element) {
    // Q14 is the element times 16384; 1.0 gives 16384. The clamp is to the int16 range, so
    // elements up to about 2.0 keep their value.
    const long q14 = std::lrint(element * 0.5f * 32768.0f);
    return static_cast<int32_t>(q14 < SHRT_MIN ? SHRT_MIN : q14 > SHRT_MAX ? SHRT_MAX : q14);
}

float toRadians(float angle) {
    // Multiplies by 512 degrees and by pi/180: 0.3515625 gives pi.
    return ((angle + angle) * 0.017453292f) * 64.0f * 4.0f;
}

void iht_rotation_matrix_compute(iht_filter* f) {
    iht_orientation* o = f->engine->matrixInput;
    // The orientation is computed into the engine's matrix input record, which iht_process clears
    // first.
    iht_orientation_compute(f->engine, nullptr, nullptr, o);
    float sy, cy, sp, cp, sr, cr;
    ::sincosf(toRadians(o->yaw), &sy, &cy);
    ::sincosf(toRadians(o->pitch), &sp, &cp);
    ::sincosf(toRadians(o->roll), &sr, &cr);
    // Rz(yaw) . Ry(-pitch) . Rx(-roll), each element summed in the order written.
    const float cysp = cy * sp;
    // Products shared by the second and third columns.
    const float sysp = sy * sp;
    const float m[9] = {
        cy * cp,
        (-sy * cr) + (cysp * sr),
        (-sy * sr) - (cysp * cr),
        sy * cp,
        (cy * cr) + (sysp * sr),
        (cy * sr) - (sysp * cr),
        sp,
        -(cp * sr),
        cp * cr,
    };
    // All angles zero give the identity: 16384 on the diagonal, 0 elsewhere.
    for (int k = 0; k < 9; ++k) f->matrixQ14[k] = toQ14(m[k]);
}

void toQ7Triple(const iht_orientation* o, int16_t out[3]) {
    out[0] = toQ7(o->yaw);
    out[1] = toQ7(o->pitch);
    out[2] = toQ7(o->roll);
}

bool isOpen(const iht_handle* h) {
    // iht_close zeroes the handle, so a closed handle has a null filter as well.
    return h != nullptr && h->filter != nullptr;
}

// The setters' common body: the pending value changes, and the changed flag is raised, only when
// the clamped value differs from what is pending, so that repeating an out-of-range value does
// not re-apply the parameters (each application clears every history).
int setPending(iht_handle* h, int32_t iht_handle::*pending, int32_t value) {
    if (!isOpen(h)) return EINVAL;
    pthread_mutex_lock(&h->mutex);
    if (h->*pending != value) {
        h->*pending = value;
        h->changed = 1;
    }
    // Returns the unlock status, 0 on success.
    return pthread_mutex_unlock(&h->mutex);
}

}  // namespace

extern "C" {

const char* iht_get_version(void) {
    return "1.3.0";
}

// The configuration plays no part in the size.
unsigned iht_query_memory(const iht_config* /*config*/) {
    return kStateSizeInBytes;
}

iht_handle* iht_init(const iht_config* config, void* memory) {
    if (config == nullptr || memory == nullptr) return nullptr;
    // Every field that init does not set, reserved ones included, starts at zero.
    std::memset(memory, 0, kStateSizeInBytes);

    auto* h = block<iht_handle>(memory, kBlockHandle);
    auto* f = block<iht_filter>(memory, kBlockFilter);
    auto* e = block<iht_engine>(memory, kBlockEngine);
    auto* s = block<iht_axis_set>(memory, kBlockAxisSet);
    auto* r = block<iht_recenter_request>(memory, kBlockRequest);

    for (Block k : {kBlockLastInput, kBlockReference, kBlockOffset, kBlockReservedOrientation0,
                    kBlockReservedOrientation1, kBlockReservedOrientation2, kBlockSavedCurrent,
                    kBlockMatrixInput, kBlockHandleScratch}) {
        iht_orientation_clear(block<iht_orientation>(memory, k));
    }
    for (Block k : {kBlockEngineInput, kBlockSavedInput, kBlockHandleStaging}) {
        inputSampleInit(block<iht_input_sample>(memory, k));
    }
    for (Block k : {kBlockLastApplied, kBlockRecenterParams, kBlockHandleParams}) {
        paramRecordInit(block<iht_param_record>(memory, k));
    }

    f->matrixQ14 = block<int32_t>(memory, kBlockMatrix);
    f->reservedRecords[0] = block<void>(memory, kBlockReserved0);
    f->reservedRecords[1] = block<void>(memory, kBlockReserved1);
    f->engine = e;
    f->request = r;
    f->refAxisState = IHT_REF_AXIS_ACQUIRE;

    e->filter = f;
    e->axisSet = s;
    e->input = block<iht_input_sample>(memory, kBlockEngineInput);
    e->savedCurrent = block<iht_orientation>(memory, kBlockSavedCurrent);
    e->lastApplied = block<iht_param_record>(memory, kBlockLastApplied);
    e->matrixInput = block<iht_orientation>(memory, kBlockMatrixInput);

    s->lastInput = block<iht_orientation>(memory, kBlockLastInput);
    s->reference = block<iht_orientation>(memory, kBlockReference);
    s->offset = block<iht_orientation>(memory, kBlockOffset);
    s->reserved2[0] = block<iht_orientation>(memory, kBlockReservedOrientation0);
    s->reserved2[1] = block<iht_orientation>(memory, kBlockReservedOrientation1);
    s->reserved2[2] = block<iht_orientation>(memory, kBlockReservedOrientation2);
    // Values the axis set holds before the first parameter application.
    s->appliedRate = kIhtMinRate;
    s->appliedSmoothingMode = IHT_SMOOTHING_LINEAR;
    s->detectionOn = 1;
    const Block trackerBlocks[kIhtAxisCount] = {kBlockYaw, kBlockPitch, kBlockRoll};
    for (int a = 0; a < kIhtAxisCount; ++a) {
        auto* t = block<iht_axis_tracker>(memory, trackerBlocks[a]);
        t->rate = kIhtMinRate;
        t->detection = 1;
        t->smoothingMode = IHT_SMOOTHING_LINEAR;
        t->axisSet = s;
        s->trackers[a] = t;
    }

    r->state = IHT_RECENTER_IDLE;
    r->savedInput = block<iht_input_sample>(memory, kBlockSavedInput);
    r->params = block<iht_param_record>(memory, kBlockRecenterParams);
    r->filter = f;

    // Time constant 2 is passed before the defaults are applied below.
    iht_axes_time_constant_set(s, 2);
    s->appliedStabilityTimeConstant = kDefaultStabilityTimeConstant;
    for (iht_axis_tracker* t : s->trackers) {
        t->stabilityTimeConstant = kDefaultStabilityTimeConstant;
        // 384 Q7 (3 degrees) divided by 65536 is 0.005859375.
        t->threshold = 0.005859375f;
    }

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_NORMAL);
    const int status = pthread_mutex_init(&h->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    // On failure no handle is returned; its filter field is still zero from the memset, so the
    // handle counts as closed.
    if (status != 0) return nullptr;

    h->filter = f;
    h->pendingTimeConstant = h->activeTimeConstant = kDefaultTimeConstant;
    h->smoothingSwitch = 1;
    h->pendingSmoothingMode = h->activeSmoothingMode = IHT_SMOOTHING_LINEAR;
    h->pendingThresholdQ7 = h->activeThresholdQ7 = kDefaultThresholdQ7;
    h->pendingStabilityTimeConstant = h->activeStabilityTimeConstant =
        kDefaultStabilityTimeConstant;
    h->reservedPairs[2][0] = h->reservedPairs[2][1] = 1;
    // 10 becomes 20, 500 becomes 208, 100 stays 100.
    h->rate = config->rate < kIhtMinRate   ? kIhtMinRate
              : config->rate > kIhtMaxRate ? kIhtMaxRate
                                           : static_cast<uint32_t>(config->rate);
    h->linearRamp = config->linear_ramp != 0;
    h->params = block<iht_param_record>(memory, kBlockHandleParams);
    h->stagingSample = block<iht_input_sample>(memory, kBlockHandleStaging);
    h->outputScratch = block<iht_orientation>(memory, kBlockHandleScratch);

    // Needs the mutex and the handle's record pointers, so it comes after both are set up.
    iht_reset(h);

    iht_param_record* p = h->params;
    p->rate = static_cast<int32_t>(h->rate);
    p->timeConstant = h->activeTimeConstant;
    p->smoothingMode = h->activeSmoothingMode;
    p->thresholdQ7 = h->activeThresholdQ7;
    p->stabilityTimeConstant = h->activeStabilityTimeConstant;
    iht_params_apply(e, p);

    // The first iht_process applies the parameters once more.
    h->changed = 1;
    // Active already holds the defaults, so this copy changes nothing; changed is cleared again at
    // once.
    copyPendingToActive(h);
    // With changed 0, the first iht_process takes the else branch of takeOverParams and applies
    // the parameters built from the active values.
    h->applyNeeded = 1;
    h->changed = 0;
    return h;
}

void iht_reset(iht_handle* h) {
    if (!isOpen(h)) return;
    const int32_t mode = defaultSmoothingMode(h);
    pthread_mutex_lock(&h->mutex);
    h->pendingSmoothingMode = mode;
    h->activeSmoothingMode = mode;
    // The switch follows the mode it stands for, so that switching smoothing off after a reset
    // is not mistaken for a repeat.
    h->smoothingSwitch = 1;
    // The mutex is released before the setPending calls below, which lock it again; a normal mutex
    // would deadlock if locked twice by one thread.
    pthread_mutex_unlock(&h->mutex);

    iht_filter* f = h->filter;
    // In the next iht_process the reset request sets ACQUIRE and the start request then sets
    // ACQUIRED. Meanwhile refAxisState is ACQUIRE, so that call's sample becomes the reference,
    // and the call after it moves on to TRACKING.
    f->resetRequest = 1;
    f->startRequest = 0;
    f->referenceSet = 0;
    iht_recenter_request* r = f->request;
    r->smoothingMode = mode;
    r->savedSmoothingMode = mode;
    r->savedTimeConstant = kRecenterTimeConstant;
    r->savedStabilityTimeConstant = kDefaultStabilityTimeConstant;
    r->state = IHT_RECENTER_IDLE;
    // Every tracker loses its offset, ramp target and history, so smoothing restarts from the next
    // sample.
    for (iht_axis_tracker* t : f->engine->axisSet->trackers) {
        t->offset = 0.0f;
        t->rampTarget = 0.0f;
        iht_axis_history_clear(t);
        iht_axis_idle(t);
    }
    iht_input_sample* in = f->engine->input;
    // A count below 5 means this sample yields no angles until iht_process stages a new one.
    in->count = 0;
    std::memset(in->values, 0, sizeof(in->values));
    in->word = kResetWord;
    in->format = 0;
    f->running = 0;
    f->refAxisState = IHT_REF_AXIS_ACQUIRE;
    f->startRequest = 1;

    // The parameters are applied below, so the application owed from init is dropped.
    h->applyNeeded = 0;
    clearReservedWords(h);

    const std::pair<int32_t iht_handle::*, int32_t> defaults[] = {
        {&iht_handle::pendingTimeConstant, kDefaultTimeConstant},
        {&iht_handle::pendingStabilityTimeConstant, kDefaultStabilityTimeConstant},
        {&iht_handle::pendingThresholdQ7, kDefaultThresholdQ7},
    };
    // Raises changed where a pending value differed, so the next iht_process takes the defaults
    // over into the active values.
    for (const auto& [pending, value] : defaults) setPending(h, pending, value);

    iht_param_record* p = h->params;
    p->rate = static_cast<int32_t>(h->rate);
    p->timeConstant = kDefaultTimeConstant;
    p->smoothingMode = h->activeSmoothingMode;
    p->thresholdQ7 = kDefaultThresholdQ7;
    p->stabilityTimeConstant = kDefaultStabilityTimeConstant;
    // Applied at once with the defaults, while the active time constant, threshold and stability
    // time constant keep their old values until the next iht_process takes them over.
    iht_params_apply(f->engine, p);
}

int iht_time_constant_param_set(iht_handle* h, int32_t timeConstant) {
    // Zero and negative values become 1; 61 becomes 60.
    const int32_t value = timeConstant > 60 ? 60 : timeConstant < 2 ? 1 : timeConstant;
    return setPending(h, &iht_handle::pendingTimeConstant, value);
}

int iht_stability_time_constant_param_set(iht_handle* h, uint32_t stabilityTimeConstant) {
    // Unsigned, so only the upper bound needs clamping.
    const uint32_t value = stabilityTimeConstant > 10 ? 10 : stabilityTimeConstant;
    return setPending(h, &iht_handle::pendingStabilityTimeConstant, static_cast<int32_t>(value));
}

int iht_stability_detection_threshold_degree_param_set(iht_handle* h, uint32_t thresholdQ7) {
    // Values up to 64 become 64; 1000 stays 1000.
    const uint32_t value = thresholdQ7 > 1280 ? 1280 : thresholdQ7 <= 64 ? 64 : thresholdQ7;
    return setPending(h, &iht_handle::pendingThresholdQ7, static_cast<int32_t>(value));
}

int iht_time_constant_smoothing_enable_set(iht_handle* h, int32_t enable) {
    if (!isOpen(h)) return EINVAL;
    // Non-zero means linear or geometric, as the config chose.
    const int32_t mode = enable == 0 ? IHT_SMOOTHING_OFF : defaultSmoothingMode(h);
    pthread_mutex_lock(&h->mutex);
    // Compared through the mode it selects: a reset or a dropped change may have moved the mode
    // away from the last switch given.
    h->smoothingSwitch = enable;
    if (h->pendingSmoothingMode != mode) {
        h->pendingSmoothingMode = mode;
        h->changed = 1;
    }
    return pthread_mutex_unlock(&h->mutex);
}

// Called per head-sensor sample on the caller's thread; no allocation, no lock, no system call.
void iht_process(iht_handle* h, const int16_t in[3], int32_t matrixQ14[9], int16_t degrees[2]) {
    if (!isOpen(h) || in == nullptr) return;
    iht_filter* f = h->filter;
    iht_engine* e = f->engine;
    iht_axis_set* s = e->axisSet;
    f->processing = 1;

    // Done first, so any new parameters govern this very sample.
    takeOverParams(h);

    std::memset(h->staging, 0, sizeof(h->staging));
    // Each int16 is sign-extended into the int32 staging words.
    for (int a = 0; a < kIhtAxisCount; ++a) h->staging[a] = in[a];
    iht_input_sample* staged = h->stagingSample;
    staged->reserved0 = 0;
    staged->count = 16;
    // Only the first eight staging words fit the sample's values.
    std::memcpy(staged->values, h->staging, sizeof(staged->values));
    staged->word = kStagingWord;
    staged->format = kFormatAngles;
    if (staged->kind == 1) *e->input = *staged;

    recenterBeforeUpdates(f);

    iht_orientation_clear(e->matrixInput);
    float angles[kIhtAxisCount] = {0.0f, 0.0f, 0.0f};
    // Q7 times 2^-15 times 0.5 is Q7 divided by 65536: 384 gives 0.005859375. The low 16 bits are
    // read back as int16, which returns the staged angle.
    if (e->input->format == kFormatAngles && e->input->count >= kMinAngleCount) {
        for (int a = 0; a < kIhtAxisCount; ++a) {
            const auto q7 = static_cast<int16_t>(e->input->values[a] & 0xffff);
            angles[a] = static_cast<float>(q7) * 3.0517578125e-05f * 0.5f;
        }
    }
    // Recorded even when the sample yielded no angles, in which case zeros are stored.
    s->lastInput->yaw = angles[kIhtYaw];
    s->lastInput->pitch = angles[kIhtPitch];
    s->lastInput->roll = angles[kIhtRoll];
    for (int a = 0; a < kIhtAxisCount; ++a) {
        iht_axis_tracker* t = s->trackers[a];
        t->input = angles[a];
        // While acquiring, this sample becomes each axis's reference before the update.
        if (f->refAxisState == IHT_REF_AXIS_ACQUIRE) t->reference = angles[a];
    }
    // Every tracker receives its input before any update runs.
    for (iht_axis_tracker* t : s->trackers) iht_axis_update(t);

    recenterAfterUpdates(f);

    // ACQUIRED lasts one call: the call after the reference was taken moves to tracking.
    if (f->refAxisState == IHT_REF_AXIS_ACQUIRED) {
        f->running = 1;
        f->refAxisState = IHT_REF_AXIS_TRACKING;
        f->referenceSet = 0;
    }
    // Computed from this call's updates; reset and start requests only affect the following call.
    iht_rotation_matrix_compute(f);
    if (f->resetRequest) {
        f->running = 0;
        f->refAxisState = IHT_REF_AXIS_ACQUIRE;
        f->resetRequest = 0;
    }
    if (f->startRequest) {
        f->running = 1;
        f->refAxisState = IHT_REF_AXIS_ACQUIRED;
        f->startRequest = 0;
    }

    if (matrixQ14 != nullptr) std::memcpy(matrixQ14, f->matrixQ14, 9 * sizeof(int32_t));
    if (degrees != nullptr) {
        iht_orientation_compute(e, nullptr, nullptr, h->outputScratch);
        // The shift drops the 7 fraction bits, so 384 gives 3, and with an arithmetic shift -64
        // (half a degree below zero) gives -1.
        degrees[0] = static_cast<int16_t>(toQ7(h->outputScratch->yaw) >> 7);
        degrees[1] = static_cast<int16_t>(toQ7(h->outputScratch->pitch) >> 7);
    }
    f->processing = 0;
}

void iht_ypr_get(iht_handle* h, int16_t last[3], int16_t current[3], int16_t reference[3]) {
    if (!isOpen(h)) return;
    iht_engine* e = h->filter->engine;
    if (last != nullptr) {
        // The compute is asked for no output record; the last input is then read from the axis
        // set.
        iht_orientation_compute(e, nullptr, nullptr, nullptr);
        toQ7Triple(e->axisSet->lastInput, last);
    }
    if (current != nullptr) {
        iht_orientation_compute(e, nullptr, nullptr, h->outputScratch);
        toQ7Triple(h->outputScratch, current);
    }
    if (reference != nullptr) {
        iht_orientation_compute(e, nullptr, nullptr, nullptr);
        toQ7Triple(e->axisSet->reference, reference);
    }
}

int32_t iht_ref_axis_state_get(iht_handle* h) {
    if (!isOpen(h)) return IHT_REF_AXIS_ACQUIRE;
    // The reported state is also kept in the handle.
    h->reservedState = h->filter->refAxisState;
    return h->reservedState;
}

void iht_ref_axis_set(iht_handle* h) {
    if (!isOpen(h)) return;
    iht_filter* f = h->filter;
    iht_axis_set* s = f->engine->axisSet;
    // Copied first, because the loop below rewrites each tracker.
    const float last[kIhtAxisCount] = {s->lastInput->yaw, s->lastInput->pitch, s->lastInput->roll};
    for (int a = 0; a < kIhtAxisCount; ++a) {
        iht_axis_tracker* t = s->trackers[a];
        t->offset = 0.0f;
        t->rampTarget = 0.0f;
        iht_axis_history_clear(t);
        iht_axis_idle(t);
        t->reference = last[a];
        t->stableCentre = last[a];
    }
    // refAxisState is left as it is; only the trackers' references and stable centres move.
    f->referenceSet = 1;
    clearReservedWords(h);
    h->reservedState = f->refAxisState;
}

void iht_manual_recentering_trigger(iht_handle* h) {
    if (!isOpen(h)) return;
    iht_recenter_request* r = h->filter->request;
    iht_engine* e = h->filter->engine;
    const iht_axis_set* s = e->axisSet;
    // Checks the smoothing mode actually applied, not a pending one.
    if (s->appliedSmoothingMode == IHT_SMOOTHING_OFF || r->state != IHT_RECENTER_IDLE) return;
    r->savedSmoothingMode = s->appliedSmoothingMode;
    r->savedTimeConstant = s->appliedTimeConstant;
    r->savedStabilityTimeConstant = s->appliedStabilityTimeConstant;
    // The countdown is rate - 1: at rate 50 it is 49.
    r->countdown = static_cast<int32_t>(static_cast<uint32_t>(s->appliedRate) & 0x3fffffffu) - 1;
    *r->params = *e->lastApplied;
    r->state = IHT_RECENTER_REQUESTED;
}

void iht_close(iht_handle* h) {
    if (!isOpen(h)) return;
    // Destroy the mutex while it is still the initialised object, then clear the handle.
    pthread_mutex_destroy(&h->mutex);
    // Zeroing the filter pointer makes every later call treat the handle as closed.
    std::memset(static_cast<void*>(h), 0, sizeof(*h));
}

}  // extern "C"
