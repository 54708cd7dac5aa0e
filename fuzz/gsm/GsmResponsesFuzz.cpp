// The GSM modem's answers as the station reads them: any bytes through the
// AT line reader (with the verbatim count the listing sets) into the response
// parser, and every listed SMS and every caller into the alarm record the
// message manager makes of it. The first input byte says whether the model was
// asked for first (bit 0) and whether the modem then fell quiet, so that an
// unfinished line is handed out (bit 1); the rest is what the modem sent.
//
// Properties: a response only comes from a line of its kind (an SMS only from
// a listing of a received SMS, the model only after the model was asked for);
// signal levels are percent in steps of 5; sender and caller numbers are valid
// UTF-8 without control characters and no longer than a line; SMS texts are
// valid UTF-8 no longer than a line; the alarm texts are valid UTF-8 of at
// most 255 characters; and the same bytes give the same answers every time.

#include "core/TextLookup.h"
#include "core/Utf8.h"
#include "fuzz/FuzzCheck.h"
#include "gsm/AtLineReader.h"
#include "gsm/GsmInfo.h"
#include "gsm/GsmMsg.h"
#include "messages/AlarmInfoMsg.h"
#include "messages/GsmHandlerMsg.h"
#include "texts/MessageMgr.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool StartsWith(std::string_view line, std::string_view prefix)
{
    return line.substr(0, prefix.size()) == prefix;
}

// A listing line with the status of a received SMS somewhere in it (the
// tokenizer takes quotes out of fields wherever they stand).
bool IsReceivedListing(std::string_view line)
{
    if (!StartsWith(line, "+CMGL:"))
        return false;
    std::string unquoted;
    for (char c : line)
        if (c != '"')
            unquoted += c;
    return unquoted.find("REC READ") != std::string::npos || unquoted.find("REC UNREAD") != std::string::npos;
}

// A number as it may stand in an alarm's identity: valid UTF-8, no control
// characters, no longer than a line.
void CheckNumber(const std::string& number)
{
    FUZZ_CHECK(Utf8::IsValid(number), "a number is valid UTF-8");
    for (char c : number)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a number holds no control characters");
    FUZZ_CHECK(Utf8::CountChars(number) <= CAtLineReader::kMaxLineBytes, "a number is no longer than a line");
}

void CheckAlarm(const CMessageMgr& manager, const CGsmHandlerMsg& msg)
{
    std::unique_ptr<CAlarmInfoMsg> alarm = manager.CreateAlarmInfo(msg);
    FUZZ_CHECK(alarm != nullptr, "a received SMS or caller gives an alarm");
    FuzzCheck::CheckAlarmText(alarm->Text.GetText());
    FUZZ_CHECK(Utf8::IsValid(alarm->IdCode), "the alarm's identity is valid UTF-8");
}

// What one response said, for comparing two runs.
std::string Describe(const CGsmMsg& msg)
{
    return std::to_string(msg.GetType()) + '|' + std::to_string(msg.smsIndex) + '|' + msg.smsNumber + '|' +
           msg.smsDate + '|' + msg.smsTime + '|' + msg.smsText + '|' + std::to_string(msg.smsLength) + '|' +
           std::to_string(msg.regStatus) + '|' + std::to_string(msg.modemType);
}

// One line handed to the parser, with the checks of what came of it.
class Session {
public:
    explicit Session(bool modelAsked)
    {
        if (modelAsked) {
            // The port is not open: the command goes nowhere, but the parser
            // now waits for the model line.
            info.Send(CGsmMsg(GSMCMD_MODEL));
        }
    }

    void Feed(std::string_view bytes)
    {
        std::string line;
        for (char c : bytes)
            if (reader.TakeByte(static_cast<uint8_t>(c), line))
                Handle(line);
    }

    void Flush()
    {
        std::string line;
        if (reader.Flush(line))
            Handle(line);
    }

    const std::vector<std::string>& Responses() const { return responses; }

private:
    void Handle(const std::string& line)
    {
        FUZZ_CHECK(!line.empty() && line.size() <= CAtLineReader::kMaxLineBytes, "the reader hands out lines");
        const int16_t mode = info.GetReceiveMode();
        if (mode == CGsmInfo::kModeNormal && StartsWith(line, "+CMGL:")) {
            lastListingReceived = IsReceivedListing(line);
            if (lastListingReceived)
                ++receivedListings;
        }
        std::unique_ptr<CGsmMsg> msg = info.HandleLine(line);
        // The listing sets the count of text bytes in which a CR is text.
        reader.SetVerbatimCount(info.GetVerbatimCount());
        if (!msg)
            return;
        Check(*msg, line, mode);
        responses.push_back(Describe(*msg));
    }

    void Check(const CGsmMsg& msg, std::string_view line, int16_t mode)
    {
        switch (msg.GetType()) {
        case GSMRSP_SMS: {
            FUZZ_CHECK((mode == CGsmInfo::kModeSmsText && lastListingReceived) ||
                           (mode == CGsmInfo::kModeNormal && IsReceivedListing(line)),
                       "an SMS only comes from the listing of a received SMS");
            FUZZ_CHECK(++smsCount <= receivedListings, "no more SMS than listings of received SMS");
            CheckNumber(msg.smsNumber);
            FUZZ_CHECK(Utf8::IsValid(msg.smsText), "an SMS text is valid UTF-8");
            FUZZ_CHECK(Utf8::CountChars(msg.smsText) <= CAtLineReader::kMaxLineBytes, "an SMS text fits a line");
            CGsmHandlerMsg received(GSM_SMS_RECEIVED);
            received.smsNumber = msg.smsNumber;
            received.smsDate = msg.smsDate;
            received.smsTime = msg.smsTime;
            received.smsText = msg.smsText;
            CheckAlarm(manager, received);
            break;
        }
        case GSMRSP_MODEL:
            FUZZ_CHECK(mode == CGsmInfo::kModeModel, "the model line only comes after the model was asked for");
            break;
        case GSMRSP_CALLER: {
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CLCC:"), "a caller only from a call list");
            CheckNumber(msg.smsNumber);
            FUZZ_CHECK(msg.smsNumber.empty() || msg.smsNumber.front() == '+', "a caller number is international");
            CGsmHandlerMsg caller(GSM_CALLER_ID);
            caller.smsNumber = msg.smsNumber;
            CheckAlarm(manager, caller);
            break;
        }
        case GSMRSP_SIGNAL:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CSQ:"), "a signal only from +CSQ");
            FUZZ_CHECK(msg.smsLength >= 0 && msg.smsLength <= 100 && msg.smsLength % 5 == 0,
                       "the signal is percent in steps of 5");
            break;
        case GSMRSP_REG:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CREG:"), "a registration only from +CREG");
            FUZZ_CHECK(msg.regStatus >= 0, "the registration status is a number");
            break;
        case GSMRSP_PIN_READY:
        case GSMRSP_PIN_REQUIRED:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CPIN:"), "a PIN state only from +CPIN");
            break;
        case GSMRSP_OK:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "OK"), "OK only from OK");
            break;
        case GSMRSP_ERROR:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && (StartsWith(line, "ERROR") || StartsWith(line, "+CME ERROR") ||
                                                         StartsWith(line, "+CMS ERROR")),
                       "an error only from an error line");
            break;
        case GSMRSP_PROMPT:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, ">"), "the prompt only from >");
            break;
        case GSMRSP_SMS_SENT:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CMGS:"), "sent only from +CMGS");
            break;
        case GSMRSP_STORAGE:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "+CPMS:"), "storage only from +CPMS");
            break;
        case GSMRSP_RING:
            FUZZ_CHECK(mode == CGsmInfo::kModeNormal && StartsWith(line, "RING"), "a ring only from RING");
            break;
        default:
            FUZZ_CHECK(false, "a response of a known type");
        }
    }

    CAtLineReader reader;
    CGsmInfo info;
    CMessageMgr manager;
    std::vector<std::string> responses;
    std::size_t receivedListings = 0;
    std::size_t smsCount = 0;
    // Whether the last listing, whose text the parser may be waiting for,
    // was one of a received SMS.
    bool lastListingReceived = false;
};

std::vector<std::string> Run(bool modelAsked, bool quietAtEnd, std::string_view bytes)
{
    Session session(modelAsked);
    session.Feed(bytes);
    if (quietAtEnd)
        session.Flush();
    return session.Responses();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The time-stamp line of an SMS alarm, as the dictionary has it.
    SetTextLookup([](const std::string& key) {
        return key == "IDS_MESSAGEMGR_MSG_6" ? std::string("SMS Timestamp: %s, %s") : key;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const bool modelAsked = (bytes[0] & 1) != 0;
    const bool quietAtEnd = (bytes[0] & 2) != 0;
    const std::string_view modem(reinterpret_cast<const char*>(bytes + 1), size - 1);
    const std::vector<std::string> first = Run(modelAsked, quietAtEnd, modem);
    FUZZ_CHECK(Run(modelAsked, quietAtEnd, modem) == first, "the same bytes give the same responses");
    return 0;
}
