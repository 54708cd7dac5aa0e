// The importers of an older installation's files: IdInfo.dat (one lift a
// line) and EventSave.dat (one alarm a record of lines). The same bytes are
// read as both files. Whatever they hold, the lines are valid UTF-8 with one
// character for every byte of the old code page; a lift or an alarm is taken
// only from a line or record that is whole and whose time stamp is a date;
// every text taken is valid UTF-8 and fits its column once cut the way the
// copy cuts it; every date taken reads back from the form it is stored in; and
// numbers are held at their limit instead of overflowing.
//
// The conversion of time stamps is local time, so the length of the input
// picks one of four time zones, from twelve hours behind UTC to fourteen ahead.

#include "db/DbConvertVer01.h"
#include "db/DbSchema.h"
#include "db/ObjectInfoMsg.h"
#include "db/Utf8Text.h"
#include "fuzz/FuzzCheck.h"
#include "messages/AlarmInfoMsg.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int64_t kStampLimit = std::numeric_limits<int64_t>::max() / 10;

void UseTimeZone(size_t choice)
{
    static constexpr std::array<const char*, 4> kZones = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "<+14>-14", "<-12>12"};
    static size_t current = kZones.size();
    if (choice == current)
        return;
    current = choice;
    setenv("TZ", kZones[choice], 1);
    tzset();
}

// A date as the copy stores it: valid, within the years a date column holds,
// and its ISO form reads back as the same form.
void CheckDate(const COleDateTime& date)
{
    FUZZ_CHECK(date.IsValid(), "a taken date is valid");
    const int year = date.GetYear();
    FUZZ_CHECK(year >= 1969 && year <= 9999, "a taken date lies between 1970 (UTC) and the end of 9999");
    const std::string iso = date.ToIso();
    FUZZ_CHECK(COleDateTime::FromIso(iso).ToIso() == iso, "a taken date reads back from its stored form");
}

// A text as it goes into its column: the copy cuts it to the column's size.
void CheckStored(const char* table, const char* column, const std::string& value)
{
    FUZZ_CHECK(Utf8::IsValid(value), "a taken text is valid UTF-8");
    const int size = DbSchema::ColumnSize(table, column);
    FUZZ_CHECK(size > 0, "a taken text has a column with a size");
    const std::string stored = Utf8Text::Left(value, static_cast<size_t>(size));
    FUZZ_CHECK(Utf8::IsValid(stored), "a stored text is valid UTF-8");
    FUZZ_CHECK(Utf8::CountChars(stored) <= static_cast<size_t>(size), "a stored text fits its column");
    FUZZ_CHECK(std::string_view(value).starts_with(stored), "a stored text is the start of the text taken");
}

// A text kept in two columns of 255 characters each.
void CheckSplit(const std::string& value)
{
    FUZZ_CHECK(Utf8::IsValid(value), "a taken text is valid UTF-8");
    std::string first;
    std::string second;
    Utf8Text::Split(value, first, second);
    for (const std::string* part : {&first, &second}) {
        FUZZ_CHECK(Utf8::IsValid(*part), "a stored part is valid UTF-8");
        FUZZ_CHECK(Utf8::CountChars(*part) <= Utf8Text::kSplitColumnChars, "a stored part fits its column");
    }
    if (Utf8::CountChars(value) <= 2 * Utf8Text::kSplitColumnChars)
        FUZZ_CHECK(Utf8Text::Join(first, second) == value, "a text that fits both columns reads back whole");
}

void CheckNumbers(std::string_view line)
{
    size_t digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    for (const int64_t max : {int64_t{255}, int64_t{INT32_MAX}, kStampLimit, std::numeric_limits<int64_t>::max()}) {
        const int64_t value = CDbConvertVer01::LeadingNumber(line, max);
        FUZZ_CHECK(value >= 0 && value <= max, "a leading number is held within 0 and its limit");
        if (digits == 0)
            FUZZ_CHECK(value == 0, "a field without leading digits reads as 0");
        if (digits > 0 && digits <= 18) {
            int64_t exact = 0;
            for (size_t i = 0; i < digits; ++i)
                exact = exact * 10 + (line[i] - '0');
            FUZZ_CHECK(value == std::min(exact, max), "a leading number is its digits' value, held at its limit");
        }
    }
    const COleDateTime date = CDbConvertVer01::FromUnixSeconds(CDbConvertVer01::LeadingNumber(line, kStampLimit));
    if (date.IsValid())
        CheckDate(date);
}

void CheckObjectLine(const std::string& line, CObjectInfoMsg& reused)
{
    CObjectInfoMsg object;
    const bool taken = CDbConvertVer01::ParseObjectLine(line, object);
    const bool takenAgain = CDbConvertVer01::ParseObjectLine(line, reused);
    FUZZ_CHECK(taken == takenAgain, "a line is taken or not whatever the object held before");
    if (!taken)
        return;
    const size_t colon = line.find(':');
    FUZZ_CHECK(Utf8::CountChars(line) >= 9 && colon != std::string::npos,
               "a lift is taken only from a line of 9 characters or more with a colon");
    FUZZ_CHECK(object.IdCode == line.substr(0, colon), "the identity is the text before the first colon");
    FUZZ_CHECK(object.Days >= 0, "the days between test alarms are not negative");
    FUZZ_CHECK(object.TestAlarmOnly >= 0, "the test alarm flag is not negative");
    CheckDate(object.LastTestAlarm);
    CheckStored("ObjectInfo", "IdCode", object.IdCode);
    CheckStored("ObjectInfo", "IdInfo", object.IdInfo);
    CheckStored("ObjectInfo", "SmsNumTech", object.SmsNumTech);
    CheckStored("ObjectInfo", "SmsNumEmg", object.SmsNumEmg);
    CheckSplit(object.MailAddrTech);
    CheckSplit(object.MailAddrEmg);

    // The copy parses every line into the same object: nothing of an earlier
    // line may stay behind in a taken one.
    FUZZ_CHECK(reused.IdCode == object.IdCode && reused.IdInfo == object.IdInfo && reused.Days == object.Days &&
                   reused.MailAddrTech == object.MailAddrTech && reused.LastTestAlarm == object.LastTestAlarm &&
                   reused.SmsNumTech == object.SmsNumTech && reused.TestAlarmOnly == object.TestAlarmOnly &&
                   reused.MailAddrEmg == object.MailAddrEmg && reused.SmsNumEmg == object.SmsNumEmg,
               "a line parsed into a used object gives the same lift as into a new one");
}

void CheckAlarmRecords(const std::vector<std::string>& lines)
{
    constexpr size_t kHeaderLines = 8;
    size_t pos = 0;
    while (true) {
        CAlarmInfoMsg alarm;
        const size_t start = pos;
        const CDbConvertVer01::RecordRead read = CDbConvertVer01::ParseAlarmRecord(lines, pos, alarm);
        if (read == CDbConvertVer01::RecordRead::Incomplete) {
            FUZZ_CHECK(pos == start, "an incomplete record leaves the position");
            const bool shortHeader = lines.size() - start < kHeaderLines;
            FUZZ_CHECK(shortHeader || static_cast<uint64_t>(CDbConvertVer01::LeadingNumber(lines[start + 7])) >
                                          lines.size() - start - kHeaderLines,
                       "a record is incomplete only when the file ends inside it");
            return;
        }
        FUZZ_CHECK(pos >= start + kHeaderLines && pos <= lines.size(),
                   "a record moves past its header and stays inside the file");
        const size_t textLines = pos - start - kHeaderLines;
        FUZZ_CHECK(textLines == static_cast<size_t>(CDbConvertVer01::LeadingNumber(lines[start + 7])),
                   "a record moves past as many text lines as it announces");
        if (read == CDbConvertVer01::RecordRead::Skipped) {
            FUZZ_CHECK(!alarm.AlarmTime.IsValid(), "a record is skipped only for a time stamp that is no date");
            continue;
        }
        CheckDate(alarm.AlarmTime);
        FUZZ_CHECK(alarm.IdCode == lines[start + 2] && alarm.IdInfo == lines[start + 3],
                   "identity and description are the record's third and fourth lines");
        FuzzCheck::CheckAlarmText(alarm.Text.GetText());
        if (textLines == 0)
            FUZZ_CHECK(alarm.Text.IsEmpty(), "a record without text lines has no text");
        else
            FUZZ_CHECK(alarm.Text.GetText().starts_with(
                           lines[start + kHeaderLines].substr(0, Utf8::PrefixBytes(lines[start + kHeaderLines], 255))),
                       "the text starts with the record's first text line");
        CheckStored("AlarmInfo", "IdCode", alarm.IdCode);
        CheckStored("AlarmInfo", "IdInfo", alarm.IdInfo);
        CheckStored("AlarmInfo", "Text", alarm.Text.GetText());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    UseTimeZone(size % 4);
    const std::string_view file(reinterpret_cast<const char*>(bytes), size);
    const std::vector<std::string> lines = CDbConvertVer01::SplitLines(file);

    const size_t feeds = static_cast<size_t>(std::count(file.begin(), file.end(), '\n'));
    FUZZ_CHECK(lines.size() == feeds + (!file.empty() && file.back() != '\n' ? 1 : 0),
               "one line for every line feed and one for an unended last line");
    size_t start = 0;
    for (const std::string& line : lines) {
        size_t end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        std::string_view raw = file.substr(start, end - start);
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        FUZZ_CHECK(Utf8::IsValid(line), "a line is valid UTF-8");
        FUZZ_CHECK(Utf8::CountChars(line) == raw.size(), "a line has one character for every byte of the code page");
        if (std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            FUZZ_CHECK(line == raw, "a line of ASCII stays as it is");
    }

    CObjectInfoMsg reused;
    for (const std::string& line : lines) {
        CheckNumbers(line);
        CheckObjectLine(line, reused);
    }
    CheckAlarmRecords(lines);
    return 0;
}
