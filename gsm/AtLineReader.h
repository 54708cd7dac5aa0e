#pragma once
// The GSM modem's response lines from its bytes, one byte at a time, without
// the serial port or a clock (CAtCmdProt owns both):
// - a line ends with CR LF; a lone CR is dropped, an LF without CR is kept;
// - an empty line (CR LF alone) is swallowed;
// - a line that reaches 256 bytes without an end is dropped, and the bytes
//   after it start a new line;
// - a line without an end is handed out by Flush (CAtCmdProt calls it once
//   the modem has been quiet for 100 ms: the SMS prompt "> " never gets a
//   line end);
// - while the verbatim count is positive, a CR is text, not a line end: the
//   text of a listed SMS may hold carriage returns, and its length is known.

#include <cstdint>
#include <string>

class CAtLineReader {
public:
    static constexpr uint16_t kMaxLineBytes = 256;

    // Takes one received byte; true when it completed a line, which is then
    // in `line` (without its CR LF).
    bool TakeByte(uint8_t b, std::string& line);

    // True while bytes of an unfinished line have been taken.
    bool HasPartialLine() const { return byteCount > 0; }

    // Ends the unfinished line: true with its text in `line` when it has
    // text. Either way the reader starts afresh, verbatim count included.
    bool Flush(std::string& line);

    // Forgets the unfinished line and the verbatim count.
    void Reset();

    // Number of further text bytes in which a CR does not end the line;
    // clamped to 0 .. kMaxLineBytes.
    void SetVerbatimCount(int16_t count);
    int16_t GetVerbatimCount() const { return verbatimCount; }

private:
    std::string lineText;  // the line being collected
    uint16_t byteCount = 0;
    bool crSeen = false;
    int16_t verbatimCount = 0;
};
