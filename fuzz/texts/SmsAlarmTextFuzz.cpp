// The alarm the message manager makes of a received SMS, and of a caller
// number. The input is the SMS as the modem handler passes it on:
//
//   language digit ('0' English, '1' German, '2' French, '3' Swedish), then
//   sender LF date LF time LF body (the body runs to the end, line feeds and all)
//
// Whatever the SMS holds: the alarm text is valid UTF-8 of at most 255
// characters and starts with the body that the type leaves as text; a
// "#TEST" SMS is a test, a "#P100:2B" SMS one of the telephone's coded events
// identified by at most eight characters of its own (its sender when it has
// none), anything else an SMS alarm; and the same SMS gives the same alarm.

#include "core/OleDateTime.h"
#include "core/TextEncoding.h"
#include "dictionary/Dictionary.h"
#include "fuzz/FuzzCheck.h"
#include "messages/AlarmInfoMsg.h"
#include "messages/DatabaseMsg.h"
#include "messages/GsmHandlerMsg.h"
#include "texts/MessageMgr.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr std::array<const char*, 4> kLanguages = {"en", "de", "fr", "se"};
constexpr std::string_view kTest = "#TEST";
constexpr std::string_view kP100 = "#P100:2B";

std::string_view TakeLine(std::string_view& rest)
{
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

bool SameAlarm(const CAlarmInfoMsg& a, const CAlarmInfoMsg& b)
{
    return a.Result == b.Result && a.IdCode == b.IdCode && a.AlarmSource == b.AlarmSource &&
           a.AlarmType == b.AlarmType && a.CallerIdInfo == b.CallerIdInfo && a.OpFailType == b.OpFailType &&
           a.Text == b.Text && a.AlarmStatus == b.AlarmStatus && a.AlarmTime == b.AlarmTime;
}

// The first line of an alarm text is the body as far as it fits.
void CheckStartsWithBody(const CAlarmInfoMsg& alarm, std::string_view body)
{
    const std::string valid = TextEncoding::SanitizeUtf8(body);
    const std::string_view kept = std::string_view(valid).substr(0, Utf8::PrefixBytes(valid, CMsgText::kMaxChars));
    FUZZ_CHECK(alarm.Text.GetText().starts_with(kept), "the alarm text starts with the SMS body");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CDictionary& dictionary = CDictionary::Instance();
    if (!dictionary.Load() || !dictionary.SetLanguage("en"))
        std::abort();
    dictionary.InstallAsTextLookup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    static std::string language;
    const char* wanted = kLanguages[bytes[0] % kLanguages.size()];
    if (language != wanted) {
        FUZZ_CHECK(CDictionary::Instance().SetLanguage(wanted), "the dictionary has the language");
        language = wanted;
    }

    std::string_view rest(reinterpret_cast<const char*>(bytes) + 1, size - 1);
    CGsmHandlerMsg sms(GSM_SMS_RECEIVED);
    sms.smsNumber = TakeLine(rest);
    sms.smsDate = TakeLine(rest);
    sms.smsTime = TakeLine(rest);
    sms.smsText = rest;
    const bool validIn = Utf8::IsValid(sms.smsNumber) && Utf8::IsValid(sms.smsText);

    const COleDateTime now(2024, 1, 5, 10, 11, 12);
    const CScopedNowSource clock([&now] { return now; });
    const CMessageMgr manager;
    const std::unique_ptr<CAlarmInfoMsg> alarm = manager.CreateAlarmInfo(sms);
    FUZZ_CHECK(alarm != nullptr, "every SMS gives an alarm");
    FUZZ_CHECK(alarm->Result == DBRES_ALARM_NEW && alarm->AlarmSource == ALARMSOURCE_SMS,
               "an SMS gives a new alarm from the SMS source");
    FUZZ_CHECK(alarm->AlarmTime == now, "the alarm is timed when it is made");
    FuzzCheck::CheckAlarmText(alarm->Text.GetText());
    if (validIn)
        FUZZ_CHECK(Utf8::IsValid(alarm->IdCode), "a valid SMS gives a valid identity");

    const std::string_view body = sms.smsText;
    if (body.starts_with(kTest)) {
        FUZZ_CHECK(alarm->AlarmType == ALARMTYPE_TEST && alarm->AlarmStatus == ALARMSTATUS_INFO,
                   "a test SMS is a test for information");
        FUZZ_CHECK(alarm->IdCode == sms.smsNumber, "a test SMS is identified by its sender");
        CheckStartsWithBody(*alarm, body.substr(kTest.size()));
    } else if (body.starts_with(kP100)) {
        const uint8_t type = alarm->AlarmType;
        FUZZ_CHECK(type == ALARMTYPE_OPFAIL || type == ALARMTYPE_EMERGENCY_CALL || type == ALARMTYPE_END_OF_ALARM ||
                       type == ALARMTYPE_MAINTENANCE,
                   "a coded SMS is one of the telephone's events");
        const std::string_view identity = body.substr(kP100.size());
        if (identity.empty()) {
            FUZZ_CHECK(alarm->IdCode == sms.smsNumber, "a coded SMS without identity keeps its sender");
        } else {
            FUZZ_CHECK(!alarm->IdCode.empty() && identity.starts_with(alarm->IdCode),
                       "a coded SMS is identified by the start of its own text");
            if (validIn)
                FUZZ_CHECK(Utf8::CountChars(alarm->IdCode) <= 8, "the identity of a coded SMS has eight characters");
        }
    } else {
        FUZZ_CHECK(alarm->AlarmType == ALARMTYPE_SMS && alarm->AlarmStatus == ALARMSTATUS_NEW,
                   "any other SMS is a new SMS alarm");
        FUZZ_CHECK(alarm->IdCode == sms.smsNumber, "an SMS alarm is identified by its sender");
        CheckStartsWithBody(*alarm, body);
    }

    const std::unique_ptr<CAlarmInfoMsg> again = manager.CreateAlarmInfo(sms);
    FUZZ_CHECK(again != nullptr && SameAlarm(*alarm, *again), "the same SMS gives the same alarm");

    // The sender alone, as a caller number: a test call.
    CGsmHandlerMsg call(GSM_CALLER_ID);
    call.smsNumber = sms.smsNumber;
    const std::unique_ptr<CAlarmInfoMsg> test = manager.CreateAlarmInfo(call);
    FUZZ_CHECK(test != nullptr && test->AlarmSource == ALARMSOURCE_CALLER_ID && test->AlarmType == ALARMTYPE_TEST &&
                   test->AlarmStatus == ALARMSTATUS_INFO && test->IdCode == call.smsNumber && test->Text.IsEmpty(),
               "a caller number gives a test call identified by it, without text");
    return 0;
}
