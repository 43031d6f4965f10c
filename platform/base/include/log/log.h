// printf-style logging with the translation unit's LOG_TAG.
//
// ALOGV is compiled in everywhere and filtered at run time like every other priority; each macro
// checks the filter before evaluating its arguments, so a filtered call formats nothing.
#pragma once

#include <android/log.h>
#include <platform/detail/LogTag.h>

#ifndef __predict_false
#define __predict_false(exp) __builtin_expect((exp) != 0, 0)
#endif
#ifndef __predict_true
#define __predict_true(exp) __builtin_expect((exp) != 0, 1)
#endif

// Guards a block that only prepares a log record: IF_ALOGV() { ...expensive text...; ALOGV(...); }
#define IF_ALOG(priority, tag) \
    if (__android_log_is_loggable(ANDROID_##priority, tag, ANDROID_LOG_DEFAULT))
#define IF_ALOGV() IF_ALOG(LOG_VERBOSE, LOG_TAG)
#define IF_ALOGD() IF_ALOG(LOG_DEBUG, LOG_TAG)
#define IF_ALOGI() IF_ALOG(LOG_INFO, LOG_TAG)
#define IF_ALOGW() IF_ALOG(LOG_WARN, LOG_TAG)
#define IF_ALOGE() IF_ALOG(LOG_ERROR, LOG_TAG)

#define LOG_PRI(priority, tag, ...)                                       \
    ((void)(__android_log_is_loggable(priority, tag, ANDROID_LOG_DEFAULT) \
                ? __android_log_print(priority, tag, __VA_ARGS__)         \
                : 0))

#define ALOG(priority, tag, ...) LOG_PRI(ANDROID_##priority, tag, __VA_ARGS__)

#define ALOGV(...) ALOG(LOG_VERBOSE, LOG_TAG, __VA_ARGS__)
#define ALOGD(...) ALOG(LOG_DEBUG, LOG_TAG, __VA_ARGS__)
#define ALOGI(...) ALOG(LOG_INFO, LOG_TAG, __VA_ARGS__)
#define ALOGW(...) ALOG(LOG_WARN, LOG_TAG, __VA_ARGS__)
#define ALOGE(...) ALOG(LOG_ERROR, LOG_TAG, __VA_ARGS__)

#define ALOGV_IF(cond, ...) ((__predict_false(cond)) ? ALOGV(__VA_ARGS__) : (void)0)
#define ALOGD_IF(cond, ...) ((__predict_false(cond)) ? ALOGD(__VA_ARGS__) : (void)0)
#define ALOGI_IF(cond, ...) ((__predict_false(cond)) ? ALOGI(__VA_ARGS__) : (void)0)
#define ALOGW_IF(cond, ...) ((__predict_false(cond)) ? ALOGW(__VA_ARGS__) : (void)0)
#define ALOGE_IF(cond, ...) ((__predict_false(cond)) ? ALOGE(__VA_ARGS__) : (void)0)

#define ALOGV_IS_LOGGABLE() \
    __android_log_is_loggable(ANDROID_LOG_VERBOSE, LOG_TAG, ANDROID_LOG_DEFAULT)

#ifdef __cplusplus
namespace platform::detail {
// Fatal helpers with and without a message, so a message-less LOG_ALWAYS_FATAL_IF(cond) still
// gets printf format checking when a message is given.
[[noreturn]] void logFatal(const char* cond, const char* tag);
[[noreturn]] void logFatal(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
}  // namespace platform::detail

#define LOG_ALWAYS_FATAL_IF(cond, ...)                                             \
    ((__predict_false(cond))                                                       \
         ? ::platform::detail::logFatal(#cond, LOG_TAG __VA_OPT__(, ) __VA_ARGS__) \
         : (void)0)
#define LOG_ALWAYS_FATAL(...) \
    (::platform::detail::logFatal(nullptr, LOG_TAG __VA_OPT__(, ) __VA_ARGS__))
#else
#define LOG_ALWAYS_FATAL_IF(cond, ...) \
    ((__predict_false(cond)) ? __android_log_assert(#cond, LOG_TAG, ##__VA_ARGS__) : (void)0)
#define LOG_ALWAYS_FATAL(...) __android_log_assert(NULL, LOG_TAG, ##__VA_ARGS__)
#endif

// Debug-build assertions: checked when NDEBUG is not defined; otherwise the condition is still
// compiled (so its variables count as used) but never evaluated.
#ifdef NDEBUG
#define LOG_FATAL_IF(cond, ...) ((void)(0 && (cond)))
#define LOG_FATAL(...) ((void)0)
#else
#define LOG_FATAL_IF(cond, ...) LOG_ALWAYS_FATAL_IF(cond, ##__VA_ARGS__)
#define LOG_FATAL(...) LOG_ALWAYS_FATAL(__VA_ARGS__)
#endif

#define ALOG_ASSERT(cond, ...) LOG_FATAL_IF(!(cond), ##__VA_ARGS__)
