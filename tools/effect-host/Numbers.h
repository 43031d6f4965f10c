// Strict readers for the numbers of the jobs' command lines. The whole text must be one finite
// number of the type and range asked for: no blanks, no trailing text, no overflow, no nan or inf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace effect_host {

// An integer from `min` to `max`, in decimal, 0x hex or 0 octal, with an optional sign.
std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max);

// A 32-bit word: a signed or an unsigned 32-bit integer (-2^31 to 2^32-1), as its 32 bits.
std::optional<uint32_t> parseWord(const std::string& text);

// A finite real number from `min` to `max`.
std::optional<double> parseReal(const std::string& text, double min, double max);

// A real number that is finite as a 32-bit float.
std::optional<float> parseFloat(const std::string& text);

}  // namespace effect_host
