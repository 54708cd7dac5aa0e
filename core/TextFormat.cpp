#include "core/TextFormat.h"

#include "core/TextLookup.h"
#include "core/Utf8.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The width, precision and '-' flag of a conversion such as "%-12.5s".
struct Spec {
    bool leftAlign = false;
    std::size_t width = 0;
    std::size_t precision = std::string::npos;
};

Spec ParseSpec(const std::string& spec)
{
    Spec parsed;
    std::size_t i = 1;
    for (; i < spec.size() && std::string_view("-+ #0").find(spec[i]) != std::string_view::npos; ++i)
        parsed.leftAlign = parsed.leftAlign || spec[i] == '-';
    for (; i < spec.size() && IsDigit(spec[i]); ++i)
        parsed.width = parsed.width * 10 + static_cast<std::size_t>(spec[i] - '0');
    if (i < spec.size() && spec[i] == '.') {
        parsed.precision = 0;
        for (++i; i < spec.size() && IsDigit(spec[i]); ++i)
            parsed.precision = parsed.precision * 10 + static_cast<std::size_t>(spec[i] - '0');
    }
    return parsed;
}

// A text conversion counts in characters, not bytes: snprintf's precision
// would cut a character of a UTF-8 text in two, and its width would pad a
// text of accented letters too little. Flags other than '-' mean nothing
// for a text.
void AppendText(const Spec& spec, std::string_view text, std::string& out)
{
    // A text ends at its first NUL, as it always has.
    text = text.substr(0, text.find('\0'));
    if (spec.precision != std::string::npos)
        text = text.substr(0, Utf8::PrefixBytes(text, spec.precision));
    const std::size_t length = Utf8::CountChars(text);
    const std::size_t padding = spec.width > length ? spec.width - length : 0;
    if (!spec.leftAlign)
        out.append(padding, ' ');
    out.append(text);
    if (spec.leftAlign)
        out.append(padding, ' ');
}

// Formats one argument with one conversion (e.g. "%02X"); false when they do
// not fit together.
bool FormatOne(const std::string& spec, char conversion, const FormatArg& arg, std::string& out)
{
    const bool text = conversion == 's';
    if (text != std::holds_alternative<std::string>(arg))
        return false;
    if (text) {
        AppendText(ParseSpec(spec), std::get<std::string>(arg), out);
        return true;
    }
    if (conversion == 'c') {
        // A character beyond ASCII is written as the UTF-8 of its code point
        // (one byte of it would not be a character); a value that is no
        // character becomes U+FFFD.
        const long long value = std::get<long long>(arg);
        std::string character;
        if (value >= 0 && value <= 0x7F)
            character.assign(1, static_cast<char>(value));
        else
            Utf8::Append(character, value < 0 || value > 0x10FFFF ? Utf8::kReplacement : static_cast<char32_t>(value));
        Spec parsed = ParseSpec(spec);
        parsed.precision = std::string::npos;
        AppendText(parsed, character, out);
        return true;
    }
    int n = 0;
    std::vector<char> buffer(64);
    for (int round = 0; round < 2; ++round) {
        n = std::snprintf(buffer.data(), buffer.size(), std::string(spec).insert(spec.size() - 1, "ll").c_str(),
                          std::get<long long>(arg));
        if (n < 0)
            return false;
        if (static_cast<std::size_t>(n) < buffer.size())
            break;
        buffer.resize(static_cast<std::size_t>(n) + 1);
    }
    out.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

}  // namespace

std::string FormatText(const std::string& format, std::initializer_list<FormatArg> args)
{
    std::string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            continue;
        }
        while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos)
            ++i;
        for (int digits = 0; i < format.size() && IsDigit(format[i]); ++i)
            if (++digits > 3)
                return format;
        if (i < format.size() && format[i] == '.') {
            ++i;
            for (int digits = 0; i < format.size() && IsDigit(format[i]); ++i)
                if (++digits > 3)
                    return format;
        }
        if (i >= format.size() || std::string_view("diuoxXcs").find(format[i]) == std::string_view::npos)
            return format;
        if (next == args.end())
            return format;
        if (!FormatOne(format.substr(start, i - start + 1), format[i], *next++, out))
            return format;
    }
    return out;
}

std::string FormatKey(const std::string& key, std::initializer_list<FormatArg> args)
{
    return FormatText(LookupText(key), args);
}
