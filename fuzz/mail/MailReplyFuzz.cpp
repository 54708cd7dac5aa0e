// The reader of the SMTP server's replies on any bytes a server may send.
// The first byte chooses how the rest is cut into reads; the rest is what the
// server sent.
//
// The same bytes give the same replies (class, lines, what an EHLO reply
// offers) however they are cut into reads: read byte by byte, every reply is
// taken the moment it is complete; read in larger pieces, each read gives the
// first replies that it completes, as many as the reader keeps. No reply
// comes from bytes without a line end, no reply goes beyond the reader's
// limits, and a reply is classed by its number only when that is three digits
// from 200 to 599; anything else is class 5.

#include "fuzz/FuzzCheck.h"
#include "mail/MailInfo.h"
#include "mail/MailReplyReader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Reply {
    int16_t type;
    std::vector<std::string> lines;
    SmtpCapabilities offered;
};

bool operator==(const Reply& a, const Reply& b)
{
    return a.type == b.type && a.lines == b.lines && a.offered.startTls == b.offered.startTls &&
           a.offered.authPlain == b.offered.authPlain && a.offered.authLogin == b.offered.authLogin;
}

void Drain(CMailReplyReader& reader, std::vector<Reply>& replies)
{
    while (const int16_t type = reader.Next())
        replies.push_back({type, reader.LastLines(), CMailReplyReader::Capabilities(reader.LastLines())});
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool AnyLineHas(const std::vector<std::string>& lines, std::string_view a, std::string_view b = {})
{
    for (const std::string& line : lines) {
        const std::string upper = Upper(line);
        if (upper.find(a) != std::string::npos && (b.empty() || upper.find(b) != std::string::npos))
            return true;
    }
    return false;
}

// A reply on its own, whatever else the server sent.
void CheckReply(const Reply& reply)
{
    FUZZ_CHECK(reply.type >= MAILINFO_RESP_POSITIVE && reply.type <= MAILINFO_RESP_OTHER, "a reply has a class");
    FUZZ_CHECK(!reply.lines.empty(), "a reply has at least one line");
    FUZZ_CHECK(reply.lines.size() <= CMailReplyReader::kLinesKept, "a reply keeps at most kLinesKept lines");
    for (const std::string& line : reply.lines) {
        FUZZ_CHECK(line.size() <= CMailReplyReader::kLineKeep, "a line keeps at most kLineKeep bytes");
        FUZZ_CHECK(line.find('\n') == std::string::npos, "a line has no line feed");
    }

    // The class comes from the reply's last line; it is among the lines kept
    // unless the reply had more lines than the reader keeps.
    if (reply.lines.size() < CMailReplyReader::kLinesKept) {
        const std::string& last = reply.lines.back();
        std::size_t digits = 0;
        while (digits < last.size() && IsDigit(last[digits]))
            ++digits;
        const bool code = digits == 3 && last[0] >= '2' && last[0] <= '5';
        if (reply.type != MAILINFO_RESP_OTHER)
            FUZZ_CHECK(code, "a classed reply's code is three digits from 200 to 599");
        if (code)
            FUZZ_CHECK(reply.type == last[0] - '1', "a reply is classed by the first digit of its code");
    }

    // An extension is offered only when a line names it.
    if (reply.offered.startTls)
        FUZZ_CHECK(AnyLineHas(reply.lines, "STARTTLS"), "STARTTLS only when a line names it");
    if (reply.offered.authPlain)
        FUZZ_CHECK(AnyLineHas(reply.lines, "AUTH", "PLAIN"), "AUTH PLAIN only when a line names it");
    if (reply.offered.authLogin)
        FUZZ_CHECK(AnyLineHas(reply.lines, "AUTH", "LOGIN"), "AUTH LOGIN only when a line names it");
    for (const std::string& line : reply.lines) {
        const std::string upper = Upper(line);
        if (upper == "250-STARTTLS" || upper == "250 STARTTLS")
            FUZZ_CHECK(reply.offered.startTls, "an announced STARTTLS is seen");
        if (upper == "250-AUTH PLAIN" || upper == "250 AUTH PLAIN")
            FUZZ_CHECK(reply.offered.authPlain, "an announced AUTH PLAIN is seen");
        if (upper == "250-AUTH LOGIN" || upper == "250 AUTH LOGIN")
            FUZZ_CHECK(reply.offered.authLogin, "an announced AUTH LOGIN is seen");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const unsigned cutting = bytes[0];
    const std::string_view stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);

    // Byte by byte: every reply is taken the moment it is complete, so none
    // is dropped; completedAt is the index of the line feed that completed it.
    std::vector<Reply> byByte;
    std::vector<std::size_t> completedAt;
    {
        CMailReplyReader reader;
        for (std::size_t i = 0; i < stream.size(); ++i) {
            reader.Feed(&stream[i], 1);
            const std::size_t before = byByte.size();
            Drain(reader, byByte);
            FUZZ_CHECK(byByte.size() - before <= 1, "one byte completes at most one reply");
            if (byByte.size() > before) {
                FUZZ_CHECK(stream[i] == '\n', "only a line feed completes a reply");
                completedAt.push_back(i);
            }
        }
        FUZZ_CHECK(!reader.HasReply(), "nothing is left once every reply is taken");
    }
    for (const Reply& reply : byByte)
        CheckReply(reply);

    // In pieces: the first byte sets the largest piece (1 to 256, or all in
    // one read) and seeds the lengths.
    const std::size_t largest = cutting == 255 ? stream.size() + 1 : cutting + 1;
    std::minstd_rand random(cutting + 1);
    std::vector<Reply> inPieces;
    std::vector<Reply> expected;
    CMailReplyReader reader;
    std::size_t next = 0;  // the first reply of byByte not yet completed
    for (std::size_t start = 0; start < stream.size();) {
        const std::size_t length = std::min<std::size_t>(stream.size() - start, 1 + random() % largest);
        reader.Feed(stream.data() + start, length);
        const std::size_t end = start + length;
        std::size_t completed = 0;
        for (; next < completedAt.size() && completedAt[next] < end; ++next, ++completed)
            if (completed < CMailReplyReader::kMaxPending)
                expected.push_back(byByte[next]);
        const std::size_t before = inPieces.size();
        Drain(reader, inPieces);
        FUZZ_CHECK(inPieces.size() - before <= CMailReplyReader::kMaxPending, "at most kMaxPending replies wait");
        start = end;
    }
    FUZZ_CHECK(inPieces == expected, "the replies do not depend on how the bytes are cut into reads");

    // After Clear the reader starts afresh: the same bytes give the same replies.
    reader.Clear();
    FUZZ_CHECK(reader.Next() == 0, "no reply after Clear");
    std::vector<Reply> again;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        reader.Feed(&stream[i], 1);
        Drain(reader, again);
    }
    FUZZ_CHECK(again == byByte, "a cleared reader reads like a new one");
    return 0;
}
