// The text files an engineer edits by hand, both blocks of lines under ":"
// labels: a user message file, looked up for the codes its labels name, and
// AlarmTypeText.ini, read into the alarm dialog's header texts. The same
// bytes are read as both.
//
// User message file: a block is valid UTF-8 of at most 30 non-empty lines,
// each ended by a line feed, none a label, each a line of the file, and only
// where the file has the code's label; it fits an alarm text as valid UTF-8
// of at most 255 characters; reading the file from disk gives what its bytes
// give.
//
// AlarmTypeText.ini: every header is valid UTF-8; a header the file replaces
// is made of whole lines ended by CR LF, none a label or a comment; the file
// written from the headers reads back to the same headers (at once for those
// read from a file, after one writing for the dictionary's); reading the file
// from disk gives what its bytes give.

#include "core/TextEncoding.h"
#include "dictionary/Dictionary.h"
#include "fuzz/FuzzCheck.h"
#include "messages/MsgText.h"
#include "texts/MessageMgr.h"
#include "ui/AlarmTypeTextFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::filesystem::path scratch;

void RemoveScratch()
{
    std::error_code error;
    std::filesystem::remove_all(scratch, error);
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The codes the file's labels name (at most 8), then one it may not have.
std::vector<std::pair<char, unsigned>> Codes(const std::vector<std::string_view>& lines)
{
    std::vector<std::pair<char, unsigned>> codes;
    for (const std::string_view line : lines) {
        if (codes.size() == 8)
            break;
        if (line.size() < 3 || line[0] != ':' || !IsAsciiLetter(line[1]))
            continue;
        unsigned number = 0;
        for (const char c : line.substr(2, 3))
            number = c >= '0' && c <= '9' ? number * 10 + static_cast<unsigned>(c - '0') : 256;
        if (number < 256)
            codes.emplace_back(line[1], number);
    }
    codes.emplace_back('b', 7);
    return codes;
}

void CheckUserMessages(std::string_view bytes, const std::string& text, const std::filesystem::path& file)
{
    const std::vector<std::string_view> fileLines = Lines(text);
    bool readFromDisk = false;
    for (const auto& [letter, number] : Codes(fileLines)) {
        const std::string block = CMessageMgr::UserMsgFromFileBytes(bytes, letter, number);
        FUZZ_CHECK(Utf8::IsValid(block), "a user message is valid UTF-8");
        FUZZ_CHECK(block.empty() || block.back() == '\n', "every line of a user message ends with a line feed");
        size_t lines = 0;
        for (size_t start = 0; start < block.size(); ++lines) {
            const size_t end = block.find('\n', start);
            const std::string_view line = std::string_view(block).substr(start, end - start);
            FUZZ_CHECK(!line.empty() && line.front() != ':', "a user message line is neither empty nor a label");
            FUZZ_CHECK(text.find(line) != std::string::npos, "a user message line is a line of the file");
            start = end + 1;
        }
        FUZZ_CHECK(lines <= static_cast<size_t>(CMessageMgr::kMaxUserMsgLines), "a user message has at most 30 lines");
        if (!block.empty()) {
            bool labelled = false;
            for (const std::string_view line : fileLines)
                labelled = labelled || CMessageMgr::MatchUserMsgLabel(line, letter, number);
            FUZZ_CHECK(labelled, "a user message comes only from a file with its code's label");
        }

        CMsgText alarmText;
        alarmText.AddLine(block);
        FuzzCheck::CheckAlarmText(alarmText.GetText());

        // Reading the file again for every code would only slow the search.
        if (!readFromDisk) {
            FUZZ_CHECK(CMessageMgr::ReadUserMsgFile(file.string(), letter, number) == block,
                       "a user message file on disk gives what its bytes give");
            readFromDisk = true;
        }
    }
}

void CheckHeaderText(const std::string& header)
{
    FUZZ_CHECK(header.empty() || header.ends_with("\r\n"), "a header from the file is made of lines ended by CR LF");
    size_t start = 0;
    while (start < header.size()) {
        const size_t end = header.find("\r\n", start);
        const std::string_view line = std::string_view(header).substr(start, end - start);
        FUZZ_CHECK(line.find('\n') == std::string_view::npos, "a header line holds no line feed");
        FUZZ_CHECK(!line.starts_with(":") && !line.starts_with("//"), "a header line is neither a label nor a comment");
        start = end + 2;
    }
}

void CheckAlarmTypeTexts(const std::string& text, const std::filesystem::path& file)
{
    const CAlarmTypeTextFile defaults;
    CAlarmTypeTextFile parsed;
    parsed.Parse(text);
    for (int slot = 0; slot < CAlarmTypeTextFile::kSlotCount; ++slot) {
        FUZZ_CHECK(Utf8::IsValid(parsed.Text(slot)), "a header is valid UTF-8");
        if (parsed.Text(slot) != defaults.Text(slot))
            CheckHeaderText(parsed.Text(slot));
    }

    CAlarmTypeTextFile read;
    FUZZ_CHECK(read.Read(file), "an AlarmTypeText.ini that is there is read");
    for (int slot = 0; slot < CAlarmTypeTextFile::kSlotCount; ++slot)
        FUZZ_CHECK(read.Text(slot) == parsed.Text(slot), "AlarmTypeText.ini on disk gives what its bytes give");

    CAlarmTypeTextFile written;
    written.Parse(TextEncoding::FileTextToUtf8(parsed.FileContent()));
    CAlarmTypeTextFile rewritten;
    rewritten.Parse(TextEncoding::FileTextToUtf8(written.FileContent()));
    for (int slot = 0; slot < CAlarmTypeTextFile::kSlotCount; ++slot) {
        if (parsed.Text(slot) != defaults.Text(slot))
            FUZZ_CHECK(written.Text(slot) == parsed.Text(slot), "a header read from a file is written as it was read");
        FUZZ_CHECK(rewritten.Text(slot) == written.Text(slot), "a header written once reads back unchanged");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CDictionary& dictionary = CDictionary::Instance();
    if (!dictionary.Load() || !dictionary.SetLanguage("en"))
        std::abort();
    dictionary.InstallAsTextLookup();
    scratch = std::filesystem::temp_directory_path() / ("orva-fuzz-message-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string_view content(reinterpret_cast<const char*>(bytes), size);
    const std::filesystem::path file = scratch / "UserMsg.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        FUZZ_CHECK(out.good(), "the scratch file is written");
    }
    const std::string text = TextEncoding::FileTextToUtf8(content);
    FUZZ_CHECK(Utf8::IsValid(text), "a hand-edited file reads as valid UTF-8");
    CheckUserMessages(content, text, file);
    CheckAlarmTypeTexts(text, file);
    return 0;
}
