// The P100 decoder on any frame: a command byte and up to 255 payload bytes
// (a count of 255 is one more than a frame carries). A frame holds a message
// only when it is a 0x86 frame with a known message code, the body count
// that code needs (8, 11 for an operation failure, any even count for user
// data), a body the frame carries in full, P100 characters (0-15) throughout
// the body and decimal identity digits; everything else must give no
// message. A decoded message carries what the characters say and nothing
// the frame does not hold, and the decoder reads nothing beyond the frame's
// length.

#include "fuzz/FuzzCheck.h"
#include "fuzz/protocols/AlarmFields.h"
#include "fuzz/protocols/DecodeRun.h"
#include "protocols/P100Info.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

constexpr uint8_t kTypeOfCode[] = {TELMSG_P100_ALARM, TELMSG_VOICE,   TELMSG_OP_FAIL,
                                   TELMSG_TEST,       TELMSG_USER_ID, TELMSG_USER_DATA};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t command = bytes[0];
    const uint8_t* body = bytes + 1;
    const int length = static_cast<int>(std::min<size_t>(size - 1, 255));

    const CP100Info codec;
    const std::unique_ptr<CTelHandlerMsg> msg = DecodeRun::Decode(codec, command, body, length);

    // What the frame holds, read from its characters.
    const int code = length > 0 ? body[0] : -1;
    const int count = length > 1 ? body[1] : -1;
    bool holds = command == CMD_P100_DATA && length <= CComMsg::kMaxPayload && code >= 0 && code <= 5 && count >= 0;
    if (holds) {
        if (code == 5)
            holds = count % 2 == 0;
        else
            holds = count == (code == 2 ? 11 : 8);
    }
    holds = holds && length >= 2 + count;
    for (int pos = 2; holds && pos < 2 + count; ++pos)
        holds = body[pos] <= (code != 5 && pos < 10 ? 9 : 15);
    FUZZ_CHECK(holds == (msg != nullptr), "a message exactly for a frame that holds one");
    if (!msg)
        return 0;

    FUZZ_CHECK(msg->GetType() == TEL_ALARM && msg->protocol == TELPROT_P100, "a P100 message");
    FUZZ_CHECK(msg->msgType == kTypeOfCode[code], "the code gives the message type");
    FUZZ_CHECK(msg->idType == 1 && msg->modelCode == 0 && msg->value == 0, "no field the message does not carry");
    FuzzCheck::CheckAlarmText(msg->idCode, 8);
    FuzzCheck::CheckAlarmText(msg->text);
    FuzzCheck::CheckAlarmText(msg->callerInfo);

    if (code == 5) {
        FUZZ_CHECK(msg->idCode.empty() && msg->ofType == 0, "user data carry no identity");
        FUZZ_CHECK(msg->userDataLen == count / 2, "user data of half the count");
        for (int j = 0; j < 256; ++j) {
            const int expected = j < count / 2 ? body[2 + 2 * j] * 16 + body[3 + 2 * j] : 0;
            FUZZ_CHECK(msg->userData[static_cast<size_t>(j)] == expected, "user data are the nibble pairs");
        }
        return 0;
    }
    std::string identity;
    for (int pos = 2; pos < 10; ++pos)
        identity += static_cast<char>('0' + body[pos]);
    FUZZ_CHECK(msg->idCode == identity, "the identity is its eight digits");
    FUZZ_CHECK(msg->userDataLen == 0, "no user data");
    if (code == 2) {
        FUZZ_CHECK(msg->ofType == (body[10] <= 10 ? body[10] + 1 : 0), "the sub code gives the failure type");
        FUZZ_CHECK(msg->extraCode == body[11] * 16 + body[12], "the extra code is its nibble pair");
    } else {
        FUZZ_CHECK(msg->ofType == 0 && msg->extraCode == 0, "no failure type");
    }
    return 0;
}
