// Scoped trace markers (no-ops in this build; see <cutils/trace.h>).
#pragma once

#include <cutils/trace.h>

namespace android {
class ScopedTrace {
  public:
    explicit ScopedTrace(const char* /*name*/) {}
    ScopedTrace(uint64_t /*tag*/, const char* /*name*/) {}
};
}  // namespace android

#define ATRACE_NAME(name) ((void)(name))
#define ATRACE_CALL() ((void)0)
