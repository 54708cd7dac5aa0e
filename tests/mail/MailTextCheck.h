#pragma once
// Reading an outgoing mail back, for the tests and the fuzz target: its CR LF
// lines, and a strict quoted-printable decoder written from the rules (only
// "=XX" with upper-case hex, and the soft break "=" before CR LF or at the
// very end; every other byte stands for itself).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace MailTextCheck {

// The lines of text between CR LF pairs; the part after the last pair is the
// last line (empty when the text ends with CR LF).
inline std::vector<std::string> SplitCrLf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t eol; (eol = text.find("\r\n", start)) != std::string_view::npos; start = eol + 2)
        lines.emplace_back(text.substr(start, eol - start));
    lines.emplace_back(text.substr(start));
    return lines;
}

// The value of an upper-case hex digit, or -1.
inline int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes quoted-printable into out; false for an "=" that is neither a byte
// nor a soft break.
inline bool DecodeQp(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '=') {
            out.push_back(text[i]);
            continue;
        }
        if (text.substr(i, 3) == "=\r\n") {
            i += 2;
            continue;
        }
        if (i + 1 == text.size())
            return true;
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0)
            return false;
        out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
        i += 2;
    }
    return true;
}

}  // namespace MailTextCheck
