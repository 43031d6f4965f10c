// System properties: the process-wide store (thread-safe, in the platform library).
//
// ro.* keys can be set once. persist.* keys are kept in a text file under the device root, shared
// by every process on that root: a change made in one process is seen by the next read in any
// other, no process's change is lost to another's, and they survive a restart. An empty value
// reads as unset.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#define PROPERTY_KEY_MAX 32
#define PROPERTY_VALUE_MAX 92

#ifdef __cplusplus
extern "C" {
#endif

// Copies the value (or default_value when unset/empty; "" when that is null) into `value`, which
// must hold PROPERTY_VALUE_MAX bytes. Returns the length copied, or -1 for a null key/value.
int property_get(const char* key, char* value, const char* default_value);

// 0 on success; -1 for a bad key (empty, characters other than [A-Za-z0-9._-:@], leading,
// trailing or doubled '.'), a value of PROPERTY_VALUE_MAX bytes or more (ro.* excepted), a second
// set of an ro.* key, or a persist.* value that could not be written to the store file (a store
// file or lock file that is not a regular file, a store file that could not be read or that the
// value would grow past its bound of 1 MiB, or a lock that another writer held for seconds).
int property_set(const char* key, const char* value);

// Parses the value (decimal, 0x hex or 0 octal); default_value when unset, malformed or out of
// range.
int64_t property_get_int64(const char* key, int64_t default_value);
int32_t property_get_int32(const char* key, int32_t default_value);

// "1", "y", "yes", "on", "true" -> true; "0", "n", "no", "off", "false" -> false; else default.
int8_t property_get_bool(const char* key, int8_t default_value);

#ifdef __cplusplus
}
#endif
