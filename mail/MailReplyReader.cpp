#include "mail/MailReplyReader.h"

#include "mail/MailInfo.h"

#include <cctype>
#include <sstream>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

void CMailReplyReader::Clear()
{
    line.clear();
    lines.clear();
    replies.clear();
    lastLines.clear();
}

void CMailReplyReader::Feed(const char* data, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\n')
            EndLine();
        else if (line.size() < kLineKeep)
            line.push_back(c);
    }
}

void CMailReplyReader::EndLine()
{
    std::size_t digits = 0;
    while (digits < line.size() && IsDigit(line[digits]))
        ++digits;
    // "250-..." continues a multi-line reply; its last line ("250 ...")
    // completes it. A line that is not a reply line at all counts on its own
    // (as class 5), so that garbage never holds a real reply back.
    const bool continuation = digits > 0 && digits < line.size() && line[digits] == '-';
    if (lines.size() < kLinesKept) {
        std::string text = line;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        lines.push_back(std::move(text));
    }
    if (!continuation) {
        if (replies.size() < kMaxPending)
            replies.push_back({Classify(line), std::move(lines)});
        lines.clear();
    }
    line.clear();
}

int16_t CMailReplyReader::Next()
{
    if (replies.empty())
        return 0;
    Reply reply = std::move(replies.front());
    replies.pop_front();
    lastLines = std::move(reply.lines);
    return reply.type;
}

SmtpCapabilities CMailReplyReader::Capabilities(const std::vector<std::string>& lines)
{
    SmtpCapabilities offered;
    for (const std::string& text : lines) {
        // "250-AUTH PLAIN": the words after the number and its separator.
        std::size_t digits = 0;
        while (digits < text.size() && IsDigit(text[digits]))
            ++digits;
        std::string words = Upper(digits < text.size() ? text.substr(digits + 1) : std::string());
        // The old form "AUTH=PLAIN LOGIN" lists the same mechanisms.
        if (words.rfind("AUTH=", 0) == 0)
            words[4] = ' ';
        std::istringstream in(words);
        std::string keyword;
        in >> keyword;
        if (keyword == "STARTTLS") {
            offered.startTls = true;
        } else if (keyword == "AUTH") {
            std::string mechanism;
            while (in >> mechanism) {
                offered.authPlain = offered.authPlain || mechanism == "PLAIN";
                offered.authLogin = offered.authLogin || mechanism == "LOGIN";
            }
        }
    }
    return offered;
}

int16_t CMailReplyReader::Classify(std::string_view text)
{
    // A reply code is exactly three digits: a longer run of digits ("2500",
    // "0250") is no code, however plausible its value.
    std::size_t digits = 0;
    while (digits < text.size() && digits <= 3 && IsDigit(text[digits]))
        ++digits;
    if (digits != 3)
        return MAILINFO_RESP_OTHER;
    const int number = (text[0] - '0') * 100 + (text[1] - '0') * 10 + (text[2] - '0');
    if (number >= 200 && number <= 299)
        return MAILINFO_RESP_POSITIVE;
    if (number >= 300 && number <= 399)
        return MAILINFO_RESP_INTERMEDIATE;
    if (number >= 400 && number <= 499)
        return MAILINFO_RESP_TRANSIENT;
    if (number >= 500 && number <= 599)
        return MAILINFO_RESP_PERMANENT;
    return MAILINFO_RESP_OTHER;
}
