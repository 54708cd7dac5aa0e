#pragma once
// Cuts the byte stream from the SMTP server into replies. A reply may arrive
// in pieces, several may arrive in one read, and a multi-line reply ("250-",
// "250-", "250 ") is one reply, complete with its last line: classifying every
// read on its own would take the rest of a reply for the answer to the next
// command and shift the whole dialogue by one step.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// What a server's EHLO reply offers, as far as the mail handler cares.
struct SmtpCapabilities {
    bool startTls = false;
    bool authPlain = false;
    bool authLogin = false;
};

class CMailReplyReader {
public:
    // Replies kept when the handler does not take them; a server that floods
    // the line cannot make the queue grow without end.
    static constexpr std::size_t kMaxPending = 16;
    // Bytes of a line kept (a reply line has at most 512); the rest of a
    // long line is skipped up to its line feed.
    static constexpr std::size_t kLineKeep = 512;
    // Lines kept of one reply (an EHLO reply lists one extension a line).
    static constexpr std::size_t kLinesKept = 64;

    void Clear();
    void Feed(const char* data, std::size_t length);
    // The class (1 to 5) of the next complete reply, or 0 when none is
    // complete. Its lines are then LastLines.
    int16_t Next();
    bool HasReply() const { return !replies.empty(); }
    // The lines of the reply Next returned last, without their line ends.
    const std::vector<std::string>& LastLines() const { return lastLines; }

    // The class of a reply by the three-digit code its text starts with:
    // 200-299 1, 300-399 2, 400-499 3, 500-599 4, anything else 5 (no
    // digits, and more or fewer than three, too).
    static int16_t Classify(std::string_view text);
    // The extensions an EHLO reply's lines ("250-STARTTLS") announce:
    // STARTTLS, and the AUTH mechanisms PLAIN and LOGIN (also in the old
    // "AUTH=" form), whatever their case.
    static SmtpCapabilities Capabilities(const std::vector<std::string>& lines);

private:
    struct Reply {
        int16_t type = 0;
        std::vector<std::string> lines;
    };
    void EndLine();

    std::string line;
    std::vector<std::string> lines;  // of the reply under way
    std::deque<Reply> replies;
    std::vector<std::string> lastLines;
};
