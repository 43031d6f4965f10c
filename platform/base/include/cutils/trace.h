// Trace markers. This build records no traces: every marker is a no-op that costs nothing.
#pragma once

#include <stdint.h>

// Each tag except NEVER is a single distinct bit, so tags can be ORed into one mask; NEVER is zero
// and matches no bit.
#define ATRACE_TAG_NEVER 0
#define ATRACE_TAG_ALWAYS (1 << 0)
#define ATRACE_TAG_GRAPHICS (1 << 1)
#define ATRACE_TAG_INPUT (1 << 2)
#define ATRACE_TAG_VIEW (1 << 3)
#define ATRACE_TAG_AUDIO (1 << 8)
#define ATRACE_TAG_VIDEO (1 << 9)
#define ATRACE_TAG_HAL (1 << 11)
#define ATRACE_TAG_APP (1 << 12)

// The comma expression marks `tag` as used and then yields 0, so every tag reads as disabled.
static inline int atrace_is_tag_enabled(uint64_t tag) {
    return (void)tag, 0;
}
static inline void atrace_begin(uint64_t tag, const char* name) {
    (void)tag, (void)name;
}
static inline void atrace_end(uint64_t tag) {
    (void)tag;
}
static inline void atrace_int(uint64_t tag, const char* name, int32_t value) {
    (void)tag, (void)name, (void)value;
}
static inline void atrace_int64(uint64_t tag, const char* name, int64_t value) {
    (void)tag, (void)name, (void)value;
}

// A constant 0, so code guarded by `if (ATRACE_ENABLED())` still compiles but never runs.
#define ATRACE_ENABLED() 0
// The arguments are still evaluated once, so any side effects in them still happen.
#define ATRACE_BEGIN(name) ((void)(name))
#define ATRACE_END() ((void)0)
#define ATRACE_INT(name, value) ((void)(name), (void)(value))
#define ATRACE_INT64(name, value) ((void)(name), (void)(value))
#define ATRACE_ASYNC_BEGIN(name, cookie) ((void)(name), (void)(cookie))
#define ATRACE_ASYNC_END(name, cookie) ((void)(name), (void)(cookie))
