// The GSM 7-bit alphabet both ways, with the input read once as UTF-8 text to
// send and once as received septets. Text to send never puts the at sign
// (code 0), the escape code (27), Ctrl-Z (26) or a CR on the wire, nor a byte
// above 127; every character the alphabet can send comes back as itself, and
// any other becomes one replacement character (or, a CR, nothing). Received
// bytes always give valid UTF-8, and septets of the codes that may be sent
// come back unchanged.

#include "core/Utf8.h"
#include "fuzz/FuzzCheck.h"
#include "gsm/GsmAlphabet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint8_t kEscape = 27;
constexpr uint8_t kCtrlZ = 26;

// A code the sender may put on the wire as a character of its own.
bool Sendable(uint8_t code)
{
    return code != 0 && code != kCtrlZ && code != kEscape && code != '\r' && code < 128;
}

// The character of every code, as the receiving side reads it alone.
const std::array<char32_t, 128>& CodeChars()
{
    static const std::array<char32_t, 128> chars = [] {
        std::array<char32_t, 128> table{};
        for (std::size_t code = 0; code < table.size(); ++code) {
            const std::string utf8 = CGsmAlphabet::ToUtf8(std::string(1, static_cast<char>(code)));
            table[code] = Utf8::Decode(utf8, 0).codePoint;
        }
        return table;
    }();
    return chars;
}

bool CanSend(char32_t c)
{
    const std::array<char32_t, 128>& chars = CodeChars();
    for (std::size_t code = 0; code < chars.size(); ++code)
        if (chars[code] == c && Sendable(static_cast<uint8_t>(code)))
            return true;
    return false;
}

// The characters of a text as the encoder reads them: a byte that starts no
// well-formed character is one U+FFFD.
std::vector<char32_t> Characters(std::string_view text)
{
    std::vector<char32_t> chars;
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8::Decoded d = Utf8::Decode(text, pos);
        chars.push_back(d.codePoint);
        pos += d.length != 0 ? d.length : 1;
    }
    return chars;
}

void CheckSending(std::string_view text)
{
    const std::string wire = CGsmAlphabet::FromUtf8(text);
    for (char c : wire)
        FUZZ_CHECK(Sendable(static_cast<uint8_t>(c)), "only sendable codes go on the wire");
    FUZZ_CHECK(wire.find('\0') == std::string::npos && wire.find(static_cast<char>(kEscape)) == std::string::npos,
               "neither code 0 nor ESC is sent");

    // Read back, character by character.
    const std::string back = CGsmAlphabet::ToUtf8(wire);
    FUZZ_CHECK(Utf8::IsValid(back), "the text read back is valid UTF-8");
    const std::vector<char32_t> in = Characters(text);
    const std::vector<char32_t> out = Characters(back);
    std::size_t o = 0;
    for (char32_t c : in) {
        if (c == U'\r')
            continue;  // dropped
        FUZZ_CHECK(o < out.size(), "every character but CR gives one character");
        if (CanSend(c)) {
            FUZZ_CHECK(out[o] == c, "a character the alphabet can send comes back as itself");
        } else {
            FUZZ_CHECK((out[o] == U'?' || out[o] == U' ' || out[o] == U'\'' || out[o] == U'\u0394'),
                       "a character that cannot be sent becomes one replacement character");
        }
        ++o;
    }
    FUZZ_CHECK(o == out.size(), "nothing is added to the text");
}

void CheckReceiving(std::string_view septets)
{
    const std::string text = CGsmAlphabet::ToUtf8(septets);
    FUZZ_CHECK(Utf8::IsValid(text), "received bytes give valid UTF-8");
    FUZZ_CHECK(Utf8::CountChars(text) <= septets.size(), "at most one character per received byte");

    bool plain = true;
    for (char c : septets)
        plain = plain && Sendable(static_cast<uint8_t>(c));
    if (plain)
        FUZZ_CHECK(CGsmAlphabet::FromUtf8(text) == septets, "septets of sendable codes round-trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    CheckSending(input);
    CheckReceiving(input);
    return 0;
}
