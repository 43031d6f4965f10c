// Test hook: records every log line written while a capture object lives.
//
// A capture sees each record at or above its own minimum priority (verbose by default) whatever the
// stderr minimum is; while any capture is active, records it wants are formatted even when stderr
// would filter them. Captures may nest or live on several threads at once; each gets every record.
#pragma once

#include <android/log.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct LogRecord {
    std::string tag;
    android_LogPriority priority;
    std::string text;  // the message alone: no priority, tag, thread or file:line prefix
};

class ScopedLogCapture {
  public:
    explicit ScopedLogCapture(android_LogPriority minimum = ANDROID_LOG_VERBOSE);
    ~ScopedLogCapture();
    ScopedLogCapture(const ScopedLogCapture&) = delete;
    ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;

    // A copy of the records so far, oldest first.
    std::vector<LogRecord> records() const;
    // True when a record has this tag (empty: any tag), a priority of at least `atLeast` and a text
    // containing `substring`.
    bool contains(std::string_view tag, android_LogPriority atLeast,
                  std::string_view substring) const;
    bool contains(std::string_view tag, std::string_view substring) const {
        return contains(tag, ANDROID_LOG_VERBOSE, substring);
    }
    // Number of records matching as in contains().
    size_t count(std::string_view tag, android_LogPriority atLeast,
                 std::string_view substring) const;
    void clear();

    // Called by the log sink; not for tests.
    void append(const char* tag, android_LogPriority priority, std::string_view text);
    android_LogPriority minimum() const { return mMinimum; }

  private:
    const android_LogPriority mMinimum;
    mutable std::mutex mLock;
    std::vector<LogRecord> mRecords;
};

}  // namespace platform
