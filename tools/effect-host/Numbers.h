// Strict readers for the numbers of the jobs' command lines. The whole text must be one finite
// number of the type and range asked for: no blanks, no trailing text, no overflow, no nan or inf.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace effect_host {

// An integer from `min` to `max`, in decimal, 0x hex or 0 octal, with an optional sign: for codes
// and ids, which are often written in hex.
std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max);

// An integer from `min` to `max` in decimal only, with an optional sign: for quantities, where a
// leading 0 is only a leading 0 ("010" is 10). The spatializer job reads its --rotation degrees
// with it.
std::optional<int64_t> parseDecimal(const std::string& text, int64_t min, int64_t max);

// A 32-bit word: a signed or an unsigned 32-bit integer (-2^31 to 2^32-1), as its 32 bits.
std::optional<uint32_t> parseWord(const std::string& text);

// A finite real number from `min` to `max`, in decimal (no hex form). A value nearer 0 than the
// smallest normal double (about 2.2e-308), such as 1e-320, is taken as the nearest double, a
// subnormal one or 0.
std::optional<double> parseReal(const std::string& text, double min, double max);

// A real number that is finite as a 32-bit float.
std::optional<float> parseFloat(const std::string& text);

}  // namespace effect_host
