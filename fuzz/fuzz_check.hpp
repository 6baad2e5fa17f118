#pragma once
// Shared pieces of the fuzz targets: the invariant check that stops a run,
// the input size cap and small text helpers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tarn::fuzz {

/// Inputs longer than this are skipped: the readers are linear, so larger
/// inputs find nothing new and only slow the run down.
inline constexpr std::size_t kMaxInputBytes = 64 * 1024;

[[noreturn]] inline void fail_check(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "fuzz invariant broken: %s (%s:%d)\n", condition, file, line);
    std::abort();
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

/// Lines of `text` when split at line feeds, counting a last unterminated
/// line: the largest 1-based line number a diagnostic may carry.
inline std::size_t line_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count + 1;
}

/// A diagnostic message is one line.
inline bool single_line(std::string_view message) {
    return message.find('\n') == std::string_view::npos;
}

/// Equal values, with NaN equal to NaN (two reads of the same text must give
/// the same bits, including a NaN sentinel).
inline bool same_double(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace tarn::fuzz

/// Stops the run (a crash for libFuzzer) when `condition` is false.
#define FUZZ_CHECK(condition)                                               \
    do {                                                                    \
        if (!(condition)) {                                                 \
            ::tarn::fuzz::fail_check(#condition, __FILE__, __LINE__);       \
        }                                                                   \
    } while (false)
