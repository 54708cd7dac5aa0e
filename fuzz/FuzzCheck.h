#pragma once
// What a fuzz target checks besides "no crash". A property that does not hold
// is reported with its text and ends the run the way a crash does, so that
// libFuzzer keeps the input that broke it as an artifact.

#include "core/Utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "property failed: %s (%s) at %s:%d\n", what, #condition, __FILE__, __LINE__);         \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace FuzzCheck {

// An alarm text as every later stage expects it: valid UTF-8 of at most
// maxCharacters characters.
inline void CheckAlarmText(std::string_view text, size_t maxCharacters = 255)
{
    FUZZ_CHECK(Utf8::IsValid(text), "alarm text is valid UTF-8");
    FUZZ_CHECK(Utf8::CountChars(text) <= maxCharacters, "alarm text within its length");
}

}  // namespace FuzzCheck
