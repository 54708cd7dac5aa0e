#include "gsm/AtLineReader.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint8_t kCr = '\r';
constexpr uint8_t kLf = '\n';

}  // namespace

void CAtLineReader::SetVerbatimCount(int16_t count)
{
    // A listed SMS cannot be longer than a line; a larger count could only
    // swallow the line ends of the responses behind it.
    verbatimCount = std::clamp<int16_t>(count, 0, static_cast<int16_t>(kMaxLineBytes));
}

void CAtLineReader::Reset()
{
    lineText.clear();
    byteCount = 0;
    crSeen = false;
    verbatimCount = 0;
}

bool CAtLineReader::Flush(std::string& line)
{
    const bool hasText = byteCount > 0 && !lineText.empty();
    if (hasText)
        line = std::move(lineText);
    Reset();
    return hasText;
}

bool CAtLineReader::TakeByte(uint8_t b, std::string& line)
{
    if (byteCount == 0)
        lineText.clear();
    if (byteCount >= kMaxLineBytes) {
        // No response is this long: the line is noise. Drop it with this byte.
        Reset();
        return false;
    }
    ++byteCount;

    if (b == kCr) {
        if (verbatimCount <= 0) {
            crSeen = true;
        } else {
            // A carriage return inside a listed SMS's text is part of it.
            lineText += static_cast<char>(b);
            --verbatimCount;
        }
        return false;
    }

    if (b == kLf && crSeen) {
        crSeen = false;
        if (lineText.empty()) {
            // An empty line separates responses; nothing of it is kept, so
            // it can neither be handed out nor count towards the next line.
            Reset();
            return false;
        }
        line = std::move(lineText);
        Reset();
        return true;
    }

    lineText += static_cast<char>(b);
    crSeen = false;
    if (verbatimCount > 0)
        --verbatimCount;
    return false;
}
