// Process-wide log sink: priorities, the plain C entry points and the is-loggable query.
//
// Every record goes to stderr when its priority reaches the process minimum (environment setting
// EFFECT_LOG_LEVEL: v, d, i, w, e or f; default i) and to every active test capture
// (<platform/LogCapture.h>). Callers ask __android_log_is_loggable first so that a filtered record
// costs one atomic load and formats nothing.
#pragma once

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT = 1,  // "use the process minimum" where a priority is asked for
    ANDROID_LOG_VERBOSE = 2,
    ANDROID_LOG_DEBUG = 3,
    ANDROID_LOG_INFO = 4,
    ANDROID_LOG_WARN = 5,
    ANDROID_LOG_ERROR = 6,
    ANDROID_LOG_FATAL = 7,
    ANDROID_LOG_SILENT = 8,
} android_LogPriority;

// Writes one record; text is used as is. Returns 1 when the record went anywhere, 0 when filtered.
int __android_log_write(int prio, const char* tag, const char* text);

// printf-style record. Formats only when the record passes the filter. Long texts are truncated.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));

// Logs at fatal priority ("fmt" when given, else "Assertion failed: cond") and aborts.
__attribute__((noreturn)) void __android_log_assert(const char* cond, const char* tag,
                                                    const char* fmt, ...);

// Non-zero when a record of `prio` would reach stderr or an active capture. default_prio is the
// minimum used when EFFECT_LOG_LEVEL is not set (ANDROID_LOG_DEFAULT: the built-in info level).
// The tag is accepted for interface compatibility; filtering is process-wide.
int __android_log_is_loggable(int prio, const char* tag, int default_prio);

#ifdef __cplusplus
}
#endif
