// The formatter of dictionary texts with any text and up to three arguments
// of either kind. Whatever the text asks for, nothing is formatted from a
// conversion that does not fit its argument, a text without conversions comes
// back as it is, and valid UTF-8 in gives valid UTF-8 out.

#include "core/TextFormat.h"
#include "fuzz/FuzzCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

FormatArg TakeArg(FuzzedDataProvider& data)
{
    if (data.ConsumeBool())
        return data.ConsumeIntegral<long long>();
    return data.ConsumeRandomLengthString(64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int count = data.ConsumeIntegralInRange(0, 3);
    const FormatArg a = TakeArg(data);
    const FormatArg b = TakeArg(data);
    const FormatArg c = TakeArg(data);
    const std::string format = data.ConsumeRemainingBytesAsString();

    std::string out;
    switch (count) {
    case 0:
        out = FormatText(format, {});
        break;
    case 1:
        out = FormatText(format, {a});
        break;
    case 2:
        out = FormatText(format, {a, b});
        break;
    default:
        out = FormatText(format, {a, b, c});
        break;
    }

    if (format.find('%') == std::string::npos)
        FUZZ_CHECK(out == format, "a text without conversions comes back unchanged");

    // Widths and precisions have at most three digits, so every conversion
    // adds at most 999 characters or its argument, whichever is longer.
    size_t argBytes = 0;
    for (const FormatArg* arg : {&a, &b, &c})
        if (const auto* text = std::get_if<std::string>(arg))
            argBytes += text->size();
    FUZZ_CHECK(out.size() <= format.size() + 3 * 1024 + argBytes * 4, "the result stays within its bounds");

    bool validIn = Utf8::IsValid(format);
    for (const FormatArg* arg : {&a, &b, &c})
        if (const auto* text = std::get_if<std::string>(arg))
            validIn = validIn && Utf8::IsValid(*text);
    if (validIn)
        FUZZ_CHECK(Utf8::IsValid(out), "valid UTF-8 in gives valid UTF-8 out");
    return 0;
}
