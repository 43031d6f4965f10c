#include "Numbers.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace effect_host {

namespace {

// strtoll and strtod skip leading blanks; a command-line value never has them.
bool startsCleanly(const std::string& text) {
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

std::optional<int64_t> parseIntegerInBase(const std::string& text, int base, int64_t min,
                                          int64_t max) {
    if (!startsCleanly(text)) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, base);
    if (errno != 0 || end != text.c_str() + text.size() || value < min || value > max) {
        return std::nullopt;
    }
    return static_cast<int64_t>(value);
}

// strtod also reads hex ("0x1p4"); a quantity on the command line is decimal.
bool isHex(const std::string& text) {
    const size_t digits = text[0] == '+' || text[0] == '-' ? 1 : 0;
    return text.size() > digits + 1 && text[digits] == '0' &&
           (text[digits + 1] == 'x' || text[digits + 1] == 'X');
}

}  // namespace

std::optional<int64_t> parseInteger(const std::string& text, int64_t min, int64_t max) {
    return parseIntegerInBase(text, 0, min, max);
}

std::optional<int64_t> parseDecimal(const std::string& text, int64_t min, int64_t max) {
    return parseIntegerInBase(text, 10, min, max);
}

std::optional<uint32_t> parseWord(const std::string& text) {
    const auto value = parseInteger(text, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<uint32_t>::max());
    if (!value) return std::nullopt;
    return static_cast<uint32_t>(*value);
}

std::optional<double> parseReal(const std::string& text, double min, double max) {
    if (!startsCleanly(text) || isHex(text)) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // ERANGE with a finite result is an underflow (1e-320, a subnormal): the nearest double is
    // the value.
    // Overflow gives an infinity, refused below.
    if ((errno != 0 && errno != ERANGE) || end != text.c_str() + text.size() ||
        !std::isfinite(value) || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> parseFloat(const std::string& text) {
    const double largest = std::numeric_limits<float>::max();
    const auto value = parseReal(text, -largest, largest);
    if (!value) return std::nullopt;
    return static_cast<float>(*value);
}

}  // namespace effect_host
