// The encodings of an outgoing mail with any subject and body: the header
// field of the subject, quoted-printable for the body, the message as a whole
// and the dot-stuffed data as it goes to the server.
//
// Everything decodes back to what went in (a small strict decoder below reads
// quoted-printable and encoded words); quoted-printable lines are at most 76
// characters and end in no blank, an encoded word is at most 75, a line that
// holds one at most 76, no line of the message more than 998; a header value
// never starts a line of its own (no bare CR or LF, every further line of a
// field folded); no line of the data as sent reads as the end-of-data mark
// before the mark itself, and un-stuffing gives the message back.

#include "fuzz/FuzzCheck.h"
#include "mail/MailEncoding.h"
#include "mail/MailInfo.h"
#include "tests/mail/MailTextCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace MailEncoding;
using MailTextCheck::DecodeQp;
using MailTextCheck::HexValue;
using MailTextCheck::SplitCrLf;

bool TakeHex(std::string_view text, std::size_t i, std::string& out)
{
    if (i + 2 >= text.size())
        return false;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0)
        return false;
    out.push_back(static_cast<char>(high * 16 + low));
    return true;
}

bool IsQWordByte(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' || c == '*' ||
           c == '+' || c == '-' || c == '/' || c == '_';
}

// One encoded word "=?UTF-8?Q?...?=", decoded into out.
bool DecodeWord(std::string_view word, std::string& out)
{
    static constexpr std::string_view kOpen = "=?UTF-8?Q?";
    static constexpr std::string_view kClose = "?=";
    if (word.size() < kOpen.size() + kClose.size() || word.substr(0, kOpen.size()) != kOpen ||
        word.substr(word.size() - kClose.size()) != kClose)
        return false;
    const std::string_view text = word.substr(kOpen.size(), word.size() - kOpen.size() - kClose.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            if (!TakeHex(text, i, out))
                return false;
            i += 2;
        } else if (IsQWordByte(text[i])) {
            out.push_back(text[i] == '_' ? ' ' : text[i]);
        } else {
            return false;
        }
    }
    return true;
}

// The header field "Name: value" CR LF as FormatHeaderField writes it: the
// value back, checked for the limits of its lines and words.
void CheckHeaderField(std::string_view field, std::string_view name, std::string_view value)
{
    const std::string prefix = std::string(name) + ": ";
    FUZZ_CHECK(field.substr(0, prefix.size()) == prefix, "the field starts with its name");
    FUZZ_CHECK(field.size() >= prefix.size() + 2 && field.substr(field.size() - 2) == "\r\n",
               "the field ends with CR LF");
    const std::string_view body = field.substr(prefix.size(), field.size() - prefix.size() - 2);
    std::size_t breaks = 0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\r')
            FUZZ_CHECK(i + 1 < field.size() && field[i + 1] == '\n', "no bare CR in a header field");
        if (field[i] == '\n') {
            FUZZ_CHECK(i > 0 && field[i - 1] == '\r', "no bare LF in a header field");
            ++breaks;
        }
    }
    const std::vector<std::string> lines = SplitCrLf(body);
    FUZZ_CHECK(lines.size() == breaks, "the value adds no line end beyond its folding");
    for (std::size_t i = 1; i < lines.size(); ++i)
        FUZZ_CHECK(!lines[i].empty() && lines[i][0] == ' ', "every further line of the field is folded");

    if (body.find("=?") == std::string_view::npos) {
        FUZZ_CHECK(lines.size() == 1, "a plain value is one line");
        FUZZ_CHECK(body == value, "a plain value is the value itself");
        FUZZ_CHECK(prefix.size() + body.size() <= 998, "a plain header line is at most 998 characters");
        for (const char c : body)
            FUZZ_CHECK(c >= 32 && c <= 126, "a plain value is printable ASCII");
        return;
    }
    std::string decoded;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view word = i == 0 ? std::string_view(lines[i]) : std::string_view(lines[i]).substr(1);
        FUZZ_CHECK(word.size() <= kMaxEncodedWord, "an encoded word is at most 75 characters");
        FUZZ_CHECK((i == 0 ? prefix.size() : 0) + lines[i].size() <= kMaxEncodedLine,
                   "a line with an encoded word is at most 76 characters");
        std::string part;
        FUZZ_CHECK(DecodeWord(word, part), "each line holds one well-formed encoded word");
        if (Utf8::IsValid(value))
            FUZZ_CHECK(Utf8::IsValid(part), "no character is split between two words");
        decoded += part;
    }
    FUZZ_CHECK(decoded == value, "the encoded words decode to the value");
}

void CheckQuotedPrintable(std::string_view text)
{
    const std::string encoded = EncodeQuotedPrintable(text);
    std::string decoded;
    FUZZ_CHECK(DecodeQp(encoded, decoded), "quoted-printable decodes");
    FUZZ_CHECK(decoded == text, "quoted-printable decodes to the text");
    for (const std::string_view line : SplitCrLf(encoded)) {
        FUZZ_CHECK(line.size() <= kMaxEncodedLine, "a quoted-printable line is at most 76 characters");
        FUZZ_CHECK(line.empty() || (line.back() != ' ' && line.back() != '\t'),
                   "no quoted-printable line ends in a blank");
        for (const char c : line)
            FUZZ_CHECK((c >= 33 && c <= 126) || c == ' ' || c == '\t', "quoted-printable is printable ASCII");
    }
}

// Un-stuffing as the server does it: a dot that starts a line is dropped.
std::string Unstuff(std::string_view data)
{
    std::string out;
    const std::vector<std::string> lines = SplitCrLf(data);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.empty() && line[0] == '.')
            line.remove_prefix(1);
        out += line;
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out;
}

// The data as sent after DATA: dot-stuffed, CR LF line ends, closed by the
// end-of-data mark (as the SMTP client closes it).
void CheckData(std::string_view text)
{
    const std::string normalized = NormalizeLineEnds(text);
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        if (normalized[i] == '\r')
            FUZZ_CHECK(i + 1 < normalized.size() && normalized[i + 1] == '\n', "no bare CR after normalizing");
        if (normalized[i] == '\n')
            FUZZ_CHECK(i > 0 && normalized[i - 1] == '\r', "no bare LF after normalizing");
    }
    std::string sent = DotStuff(normalized);
    FUZZ_CHECK(Unstuff(sent) == normalized, "un-stuffing gives the text back");
    const bool endsWithBreak = sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") == 0;
    sent += endsWithBreak ? ".\r\n" : "\r\n.\r\n";
    // The server takes the first line "." as the end of the data.
    const std::size_t mark = sent.rfind("\r\n.\r\n");
    FUZZ_CHECK(sent.find("\r\n.\r\n") == mark && sent.compare(0, 3, ".\r\n") != 0,
               "no line of the data reads as the end-of-data mark");
    FUZZ_CHECK(mark + 5 == sent.size(), "the end-of-data mark closes the data");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const std::string subject = data.ConsumeRandomLengthString(1200);
    const std::string body = data.ConsumeRemainingBytesAsString();

    // Any value in a header field, also one with line breaks of its own.
    CheckHeaderField(FormatHeaderField("Subject", subject), "Subject", subject);
    CheckQuotedPrintable(body);
    CheckQuotedPrintable(NormalizeLineEnds(body));
    CheckData(body);
    for (const char c : EscapeForLog(body))
        FUZZ_CHECK(c >= 32 && c <= 126, "the log form is printable on one line");

    // The whole message of an alarm mail with this subject and body.
    CMailHandlerMsg request;
    request.Sender = "station@example.test";
    request.Subject = subject;
    request.Body = body;
    CStrList recipients;
    recipients.Add("service@example.test");
    recipients.Add("backup@example.test");
    const std::string message = CMailInfo::FormatMessage(request, recipients, 0, "1.2@example.test");
    FUZZ_CHECK(NormalizeLineEnds(message) == message, "the message has only CR LF line ends");
    for (const std::string_view line : SplitCrLf(message))
        FUZZ_CHECK(line.size() <= 998, "no line of the message is longer than 998 characters");

    const std::size_t headerEnd = message.find("\r\n\r\n");
    FUZZ_CHECK(headerEnd != std::string::npos, "the message has a header");
    const std::string_view header(message.data(), headerEnd + 2);
    static constexpr std::string_view kFields[] = {"From: ",         "To: ",           "To: ",
                                                   "Subject: ",      "Date: ",         "Message-ID: ",
                                                   "MIME-Version: ", "Content-Type: ", "Content-Transfer-Encoding: "};
    std::size_t field = 0;
    std::size_t subjectStart = 0;
    std::size_t subjectEnd = 0;
    std::size_t offset = 0;
    for (const std::string_view line : SplitCrLf(header.substr(0, header.size() - 2))) {
        if (line.empty() || line[0] != ' ') {
            FUZZ_CHECK(field < std::size(kFields) && line.substr(0, kFields[field].size()) == kFields[field],
                       "the header has its fields and no other");
            if (kFields[field] == "Subject: ")
                subjectStart = offset;
            if (field > 0 && kFields[field - 1] == "Subject: ")
                subjectEnd = offset;
            ++field;
        }
        offset += line.size() + 2;
    }
    FUZZ_CHECK(field == std::size(kFields), "the header has all its fields");
    CheckHeaderField(header.substr(subjectStart, subjectEnd - subjectStart), "Subject", RemoveLineBreaks(subject));

    std::string decoded;
    const std::string_view encodedBody = std::string_view(message).substr(headerEnd + 4);
    FUZZ_CHECK(DecodeQp(encodedBody, decoded), "the body decodes");
    FUZZ_CHECK(decoded == NormalizeLineEnds(body), "the body decodes to the text with CR LF line ends");
    for (const std::string_view line : SplitCrLf(encodedBody))
        FUZZ_CHECK(line.size() <= kMaxEncodedLine, "a line of the body is at most 76 characters");
    CheckData(message);
    return 0;
}
