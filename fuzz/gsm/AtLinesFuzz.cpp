// The AT line reader with any bytes, cut into any chunks. Whatever the bytes,
// no line is empty or longer than the reader's limit, only CR LF ends a line,
// every line is text of the input in the order it came, and the chunks do not
// matter: a reader fed without pauses gives the lines of the whole stream,
// and one flushed at every pause gives what a fresh reader gives for each
// chunk on its own. Where the input is a plain run of CR LF lines of a
// possible length, exactly those lines come out.

#include "fuzz/FuzzCheck.h"
#include "gsm/AtLineReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

void Feed(CAtLineReader& reader, std::string_view bytes, Lines& lines)
{
    std::string line;
    for (char c : bytes)
        if (reader.TakeByte(static_cast<uint8_t>(c), line))
            lines.push_back(line);
}

void FlushInto(CAtLineReader& reader, Lines& lines)
{
    std::string line;
    if (reader.Flush(line))
        lines.push_back(line);
}

// The lines of a stream that is nothing but CR LF lines without a CR inside
// and of at most 254 bytes (a line and its end fill at most 256), and the
// unfinished rest; false for any other stream.
bool PlainLines(std::string_view stream, Lines& lines, std::string& rest)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = stream.find("\r\n", start);
        const std::string_view piece =
            stream.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.find('\r') != std::string_view::npos)
            return false;
        if (end == std::string_view::npos) {
            if (piece.size() > CAtLineReader::kMaxLineBytes)
                return false;
            rest = std::string(piece);
            return true;
        }
        if (piece.size() > CAtLineReader::kMaxLineBytes - 2)
            return false;
        if (!piece.empty())
            lines.emplace_back(piece);
        start = end + 2;
    }
}

void CheckLineShapes(const Lines& lines, std::string_view stream, bool verbatim)
{
    // Without a verbatim count every CR is taken out of the text, so a line
    // is a piece of the stream without its CRs; with one, CRs may stay and
    // a line is at least made of the stream's bytes in their order.
    std::string withoutCr;
    for (char c : stream)
        if (c != '\r')
            withoutCr += c;
    std::size_t at = 0;
    std::size_t sequenceAt = 0;
    for (const std::string& line : lines) {
        FUZZ_CHECK(!line.empty(), "no empty line is handed out");
        FUZZ_CHECK(line.size() <= CAtLineReader::kMaxLineBytes, "no line is longer than the reader's limit");
        if (!verbatim) {
            FUZZ_CHECK(line.find('\r') == std::string::npos, "a CR is never text without a verbatim count");
            const std::size_t found = withoutCr.find(line, at);
            FUZZ_CHECK(found != std::string::npos, "a line is a piece of the input, in order");
            at = found + line.size();
        } else {
            for (char c : line) {
                sequenceAt = stream.find(c, sequenceAt);
                FUZZ_CHECK(sequenceAt != std::string_view::npos, "a line is made of the input's bytes, in order");
                ++sequenceAt;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const auto verbatim = data.ConsumeIntegral<int16_t>();
    std::vector<std::string> chunks;
    while (data.remaining_bytes() > 0)
        chunks.push_back(data.ConsumeBytesAsString(data.ConsumeIntegralInRange<std::size_t>(0, 300)));
    std::string stream;
    for (const std::string& chunk : chunks)
        stream += chunk;

    // The whole stream at once.
    CAtLineReader whole;
    whole.SetVerbatimCount(verbatim);
    FUZZ_CHECK(whole.GetVerbatimCount() >= 0 && whole.GetVerbatimCount() <= CAtLineReader::kMaxLineBytes,
               "the verbatim count stays within a line");
    Lines wholeLines;
    Feed(whole, stream, wholeLines);
    Lines wholeFlushed = wholeLines;
    FlushInto(whole, wholeFlushed);
    FUZZ_CHECK(!whole.HasPartialLine() && whole.GetVerbatimCount() == 0, "a flush leaves nothing behind");

    CheckLineShapes(wholeFlushed, stream, verbatim > 0);
    for (const std::string& line : wholeLines)
        FUZZ_CHECK(line.size() <= CAtLineReader::kMaxLineBytes - 2, "a line and its CR LF fit into the limit");
    if (stream.find("\r\n") == std::string::npos)
        FUZZ_CHECK(wholeLines.empty(), "only CR LF ends a line");

    std::size_t outBytes = 0;
    for (const std::string& line : wholeFlushed)
        outBytes += line.size();
    FUZZ_CHECK(outBytes <= stream.size(), "no more text comes out than went in");

    if (verbatim <= 0) {
        Lines expected;
        std::string rest;
        if (PlainLines(stream, expected, rest)) {
            FUZZ_CHECK(wholeLines == expected, "plain CR LF lines come out as they are");
            if (!rest.empty())
                expected.push_back(rest);
            FUZZ_CHECK(wholeFlushed == expected, "the unfinished line comes with the flush");
        }
    }

    // The same bytes in chunks without a pause: the same lines.
    CAtLineReader chunked;
    chunked.SetVerbatimCount(verbatim);
    Lines chunkedLines;
    for (const std::string& chunk : chunks)
        Feed(chunked, chunk, chunkedLines);
    FUZZ_CHECK(chunkedLines == wholeLines, "the chunking does not change the lines");

    // A pause after every chunk: each chunk as if the reader were new (the
    // verbatim count was given for the first one only).
    CAtLineReader paused;
    paused.SetVerbatimCount(verbatim);
    Lines pausedLines;
    Lines separateLines;
    bool first = true;
    for (const std::string& chunk : chunks) {
        Feed(paused, chunk, pausedLines);
        FlushInto(paused, pausedLines);
        CAtLineReader fresh;
        if (first)
            fresh.SetVerbatimCount(verbatim);
        first = false;
        Feed(fresh, chunk, separateLines);
        FlushInto(fresh, separateLines);
    }
    FUZZ_CHECK(pausedLines == separateLines, "a flush starts the reader afresh");
    return 0;
}
