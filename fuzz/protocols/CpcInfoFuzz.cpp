// The CPC decoder on any frame: a command byte and up to 255 payload bytes
// (a count of 255 is one more than a frame carries). A frame holds an answer
// only when it is a 0x8E frame whose every byte is a CPC digit (0-15) and
// whose first two digits name an acknowledgement (with a flag of 0 or 1), an
// identification, or an alarm with an identity of 6 to 8 decimal digits;
// everything else must give no message. A decoded message carries what the
// digits say and nothing the frame does not hold, and the decoder reads
// nothing beyond the frame's count.

#include "fuzz/FuzzCheck.h"
#include "fuzz/protocols/AlarmFields.h"
#include "fuzz/protocols/DecodeRun.h"
#include "protocols/CpcInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t command = bytes[0];
    const uint8_t* body = bytes + 1;
    const int count = static_cast<int>(std::min<size_t>(size - 1, 255));
    const int carried = std::min(count, CComMsg::kMaxPayload);

    const CCpcInfo codec;
    const std::unique_ptr<CTelHandlerMsg> msg = DecodeRun::Decode(codec, command, body, count);

    // What the frame holds, read from the digits.
    bool holds = command == CMD_CPC_DATA && count == carried;
    for (int i = 0; holds && i < count; ++i)
        holds = body[i] <= 15;
    auto digit = [&](int i) -> int { return i < count ? body[i] : 0; };
    const int kind = digit(0) * 10 + digit(1);
    const int identityDigits = count - 4;
    if (holds) {
        if (kind == 1)
            holds = digit(2) <= 1;
        else if (kind == 4) {
            holds = identityDigits >= 6 && identityDigits <= 8;
            for (int i = 4; holds && i < count; ++i)
                holds = body[i] <= 9;
        } else
            holds = kind == 2;
    }
    FUZZ_CHECK(holds == (msg != nullptr), "a message exactly for a frame that holds an answer");
    if (!msg)
        return 0;

    FUZZ_CHECK(msg->GetType() == TEL_ALARM && msg->protocol == TELPROT_CPC, "a CPC answer");
    FuzzCheck::CheckAlarmText(msg->idCode, 8);
    FuzzCheck::CheckAlarmText(msg->text);
    FuzzCheck::CheckAlarmText(msg->callerInfo);
    FUZZ_CHECK(msg->userDataLen == 0 && msg->modelCode == 0, "no field the answer does not carry");
    if (kind == 4) {
        std::string identity;
        for (int i = 4; i < count; ++i)
            identity += static_cast<char>('0' + body[i]);
        FUZZ_CHECK(msg->idCode == identity && msg->idType == 1, "the alarm's identity is its digits");
        const int alarmCode = digit(2) * 10 + digit(3);
        uint8_t type = 0;
        if (alarmCode == 10 || alarmCode == 27)
            type = TELMSG_VOICE;
        else if (alarmCode == 17)
            type = TELMSG_OP_FAIL;
        else if (alarmCode == 26)
            type = TELMSG_TEST;
        FUZZ_CHECK(msg->msgType == type, "the alarm code gives the alarm type");
        FUZZ_CHECK(msg->ofType == (alarmCode == 17 ? 2 : 0), "only a battery alarm has an operation-failure type");
    } else {
        FUZZ_CHECK(msg->idCode.empty() && msg->idType == 0 && msg->ofType == 0, "an answer without identity");
        FUZZ_CHECK(msg->msgType == (kind == 1 ? TELMSG_CPC_ACK : TELMSG_CPC_ID), "the kind gives the answer type");
        FUZZ_CHECK(msg->value == digit(2), "the third digit is the flag or the model");
    }
    return 0;
}
