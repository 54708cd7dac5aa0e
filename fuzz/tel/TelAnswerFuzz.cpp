// The modem's answers on their way from the link to the telephone handler:
// the link thread's reading of an answer frame (command check, status byte,
// the value and the caller's number of poll answers, the payload of frames it
// forwards) and the converter that turns a forwarded frame into an answer
// (alarm, identification, result code).
//
// The input is a row of answer frames as the receiver stores them, each one
// command byte, one body length byte and that many body bytes (status byte
// first). A caller's number becomes the caller information of the next alarm,
// so it must be valid UTF-8 within an alarm text's length; an alarm comes only
// from the two commands that carry one, with texts that are valid UTF-8 within
// their length; nothing is read from the buffer beyond what arrived.

#include "core/SignalLevel.h"
#include "fuzz/FuzzCheck.h"
#include "messages/ComMsg.h"
#include "protocols/PayloadLogText.h"
#include "tel/ModemAnswer.h"
#include "tel/TelInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

// The frame as the link thread hands it on: command at data[0], the body from
// data[1], the rest of the buffer filled with fill.
std::unique_ptr<CComMsg> StoredFrame(uint8_t command, const uint8_t* body, int bodyLength, uint8_t fill)
{
    auto frame = std::make_unique<CComMsg>(LNK_FRAME);
    std::fill(frame->data.begin(), frame->data.end(), fill);
    frame->SetCommand(command);
    std::copy(body, body + bodyLength, frame->data.begin() + 1);
    return frame;
}

void CheckPollAnswer(const CModemAnswer& answer, const uint8_t* body, int bodyLength)
{
    FUZZ_CHECK(answer.HasValue() == (bodyLength == 2), "a value comes only in a two-byte poll answer");
    if (answer.HasValue()) {
        FUZZ_CHECK(answer.GetValue() == body[1], "the value is the byte after the status");
        const int16_t percent = SignalPercent(answer.GetValue());
        FUZZ_CHECK(percent >= 0 && percent <= 100, "the signal level is a percentage");
    }
    FUZZ_CHECK(answer.HasCallerId() == (bodyLength > 2 && body[1] == 0),
               "a caller's number comes only behind a 0 in a longer poll answer");
    if (!answer.HasCallerId())
        return;
    const std::string& number = answer.GetCallerId();
    FuzzCheck::CheckAlarmText(number);
    FUZZ_CHECK(number.find('"') == std::string::npos, "the quotes are gone");
    // A number as the modem sends it (plain ASCII) is taken as it is.
    std::string sent;
    bool ascii = true;
    for (int i = 2; i < bodyLength; ++i) {
        ascii = ascii && body[i] < 0x80;
        if (body[i] != '"')
            sent += static_cast<char>(body[i]);
    }
    if (ascii)
        FUZZ_CHECK(number == sent, "an ASCII number is passed on unchanged");
}

void CheckAlarm(const CTelHandlerMsg& alarm, uint8_t command)
{
    FUZZ_CHECK(alarm.GetType() == TEL_ALARM, "an alarm answer carries an alarm");
    FUZZ_CHECK(alarm.protocol == (command == CMD_P100_DATA ? TELPROT_P100 : TELPROT_CPC),
               "the alarm names the protocol of its command");
    FuzzCheck::CheckAlarmText(alarm.idCode);
    FuzzCheck::CheckAlarmText(alarm.text);
    FuzzCheck::CheckAlarmText(alarm.callerInfo);
    FUZZ_CHECK(alarm.userDataLen >= 0 && static_cast<std::size_t>(alarm.userDataLen) <= alarm.userData.size(),
               "the user data fit their buffer");
}

// Two conversions of the same frame are the same answer.
bool SameAnswer(const CTelMsg* a, const CTelMsg* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->GetType() != b->GetType() || (a->alarm == nullptr) != (b->alarm == nullptr) ||
        (a->info == nullptr) != (b->info == nullptr))
        return false;
    if (a->info) {
        const CSwHwInfo& x = *a->info;
        const CSwHwInfo& y = *b->info;
        if (x.swVersion != y.swVersion || x.swInfo != y.swInfo || x.modelId != y.modelId ||
            x.hwVersion != y.hwVersion || x.interfaceType != y.interfaceType)
            return false;
    }
    if (a->alarm) {
        const CTelHandlerMsg& x = *a->alarm;
        const CTelHandlerMsg& y = *b->alarm;
        if (x.msgType != y.msgType || x.protocol != y.protocol || x.idCode != y.idCode || x.idType != y.idType ||
            x.text != y.text || x.code != y.code || x.value != y.value || x.modelCode != y.modelCode ||
            x.ofType != y.ofType || x.extraCode != y.extraCode || x.userDataLen != y.userDataLen)
            return false;
        const auto used = static_cast<std::size_t>(std::clamp<int>(x.userDataLen, 0, 256));
        if (!std::equal(x.userData.begin(), x.userData.begin() + static_cast<long>(used), y.userData.begin()))
            return false;
    }
    return true;
}

void CheckForwarded(CTelInfo& converter, uint8_t command, const uint8_t* body, int bodyLength, int16_t payloadLength)
{
    FUZZ_CHECK(payloadLength == std::max(bodyLength - 1, 0), "the payload is the body without its status byte");
    FUZZ_CHECK(payloadLength <= CComMsg::kMaxPayload, "the payload fits a frame");

    // As it arrives in a new buffer, and once more with the bytes beyond it
    // spoiled: they did not arrive, so they must change nothing.
    std::unique_ptr<CComMsg> frame = StoredFrame(command, body, bodyLength, 0x00);
    frame->SetLength(payloadLength);
    std::unique_ptr<CComMsg> spoiled = StoredFrame(command, body, bodyLength, 0x0F);
    spoiled->SetLength(payloadLength);

    // What the decoders write to the telephone log of every frame they see.
    const std::string logText = PayloadLogText(*frame, payloadLength, LogBase::Hex);
    FUZZ_CHECK(Utf8::IsValid(logText) && logText.size() <= 3u * static_cast<std::size_t>(payloadLength),
               "the payload's log text is plain and bounded");

    const std::unique_ptr<CTelMsg> answer = converter.ConvertAnswer(*frame);
    const std::unique_ptr<CTelMsg> again = converter.ConvertAnswer(*spoiled);
    FUZZ_CHECK(SameAnswer(answer.get(), again.get()), "bytes beyond the frame change nothing");
    if (!answer)
        return;

    const bool carriesAlarm = command == CMD_P100_DATA || command == CMD_CPC_DATA;
    if (answer->GetType() == TELANS_ALARM) {
        FUZZ_CHECK(carriesAlarm, "an alarm comes only from a frame that carries one");
        FUZZ_CHECK(answer->alarm != nullptr, "an alarm answer has its alarm");
        CheckAlarm(*answer->alarm, command);
    } else {
        FUZZ_CHECK(answer->alarm == nullptr, "only an alarm answer has an alarm");
    }
    FUZZ_CHECK((answer->GetType() == TELANS_SWHW_INFO) == (command == 0x8D), "only 0x8D identifies the modem");
    FUZZ_CHECK((answer->info != nullptr) == (answer->GetType() == TELANS_SWHW_INFO),
               "only an identification has its fields");
    if (answer->info) {
        // Bytes the modem did not send read as 0.
        const auto byte = [&](int i) -> int { return i < payloadLength ? body[1 + i] : 0; };
        FUZZ_CHECK(answer->info->swVersion == byte(0) * 256 + byte(1) && answer->info->modelId == byte(3) &&
                       answer->info->interfaceType == byte(5),
                   "the identification is the bytes the modem sent");
    }
    FUZZ_CHECK(command != CMD_DISCARD && command != CMD_POLL, "0x97 and poll frames answer nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    CTelInfo converter;
    converter.Init(nullptr, nullptr);

    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const uint8_t command = bytes[pos];
        const int bodyLength = std::min<int>(bytes[pos + 1], static_cast<int>(size - pos - 2));
        const uint8_t* body = bytes + pos + 2;
        pos += 2 + static_cast<std::size_t>(bodyLength);

        const std::unique_ptr<CComMsg> frame = StoredFrame(command, body, bodyLength, 0x00);
        const CModemAnswer answer(*frame, static_cast<int16_t>(bodyLength));

        FUZZ_CHECK(answer.GetCommand() == command, "the command is the first byte");
        FUZZ_CHECK(answer.IsValidCommand() == (command >= 0x81 && command <= 0x97),
                   "the modem's commands are 0x81 to 0x97");
        FUZZ_CHECK((answer.GetStatus() & STATUS_ICT_ERROR) == 0, "the internal error is not reported as status");
        FUZZ_CHECK(answer.HasIctError() == (bodyLength >= 1 && (body[0] & STATUS_ICT_ERROR) != 0),
                   "the internal error is the status byte's");
        if (!answer.IsValidCommand())
            continue;  // the link thread drops the frame and asks again
        if (answer.IsPoll()) {
            CheckPollAnswer(answer, body, bodyLength);
            continue;
        }
        FUZZ_CHECK(!answer.HasValue() && !answer.HasCallerId(), "only a poll answer has a value or a number");
        CheckForwarded(converter, command, body, bodyLength, answer.GetPayloadLength());
    }
    return 0;
}
