// Log text of a parameter: its code's characters, then " = #count[v0, v1, ...]". Written into a
// fixed buffer (cut when full), so a log line allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace vexal {

struct CodeText {
    char text[5] = {};
    explicit CodeText(int code) {
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>((static_cast<uint32_t>(code) >> (8 * i)) & 0xFF);
            if (c == 0) break;
            text[i] = c;
        }
    }
};

struct ParamText {
    char text[256] = {};
    ParamText(int code, const int32_t* values, int count) {
        size_t used = static_cast<size_t>(
            snprintf(text, sizeof(text), "%s = #%d[", CodeText(code).text, count));
        for (int i = 0; i < count && used < sizeof(text); ++i) {
            used += static_cast<size_t>(
                snprintf(text + used, sizeof(text) - used, i == 0 ? "%d" : ", %d", values[i]));
        }
        if (used < sizeof(text)) snprintf(text + used, sizeof(text) - used, "]");
    }
};

}  // namespace vexal
