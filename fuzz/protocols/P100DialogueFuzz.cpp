// The P100 dialogue on a line served from fuzz input (FuzzTelLine.h): any
// order of receptions, hang-ups, redirects and restarts, against any frames
// the modem might deliver. Every operation ends; start requests count their
// attempts from 1 in every reception; the commands send their own bytes and
// end no sooner than their pauses allow; and a message is handed on only as
// it came in the last frame, user data only with the identity of a user id
// received earlier in the same reception.

#include "fuzz/FuzzCheck.h"
#include "fuzz/protocols/AlarmFields.h"
#include "fuzz/protocols/DialogueRun.h"
#include "fuzz/protocols/FuzzTelLine.h"
#include "protocols/P100ProtCom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Exchange = FuzzTelLine::Exchange;

// What the driver knows of the reception in progress.
struct Reception {
    bool open = false;  // a user-data message left it running
    int16_t nextAttempt = 1;
    std::optional<AlarmFields> userId;
};

void CheckReception(Reception& reception, const std::vector<Exchange>& exchanges, int16_t result,
                    const CTelHandlerMsg* out)
{
    if (!reception.open)
        reception = Reception{};
    for (const Exchange& e : exchanges) {
        FUZZ_CHECK(e.kind == TELHND_SR_P100_START, "the P100 dialogue sends start requests only");
        FUZZ_CHECK(e.value == reception.nextAttempt, "start attempts count on from 1");
        if (e.result == TELHND_SRRET_START_TIMEOUT)
            ++reception.nextAttempt;
        if (e.result == TELHND_SRRET_RECEIVE_OK && e.answer && e.answer->msgType == TELMSG_USER_ID)
            reception.userId = e.answer;
    }

    const bool handsOn =
        result == PROTCOM_RMRET_ALARM || result == PROTCOM_RMRET_VOICE_ALARM || result == PROTCOM_RMRET_DATA;
    FUZZ_CHECK(handsOn || result == PROTCOM_RMRET_RECEIVE_ERROR || result == PROTCOM_RMRET_RECEIVE_TIMEOUT ||
                   result == PROTCOM_RMRET_COM_ERROR,
               "a reception's result");
    FUZZ_CHECK(handsOn == (out != nullptr), "a message exactly with a message result");
    reception.open = result == PROTCOM_RMRET_DATA;
    if (!out)
        return;

    FuzzCheck::CheckAlarmText(out->idCode);
    FuzzCheck::CheckAlarmText(out->text);
    FuzzCheck::CheckAlarmText(out->callerInfo);
    FUZZ_CHECK(!exchanges.empty() && exchanges.back().result == TELHND_SRRET_RECEIVE_OK && exchanges.back().answer,
               "a message is handed on from the frame just received");
    AlarmFields received = *exchanges.back().answer;
    const AlarmFields handed = AlarmFields::Of(*out);
    switch (result) {
    case PROTCOM_RMRET_ALARM:
        FUZZ_CHECK(handed.msgType == TELMSG_P100_ALARM || handed.msgType == TELMSG_OP_FAIL ||
                       handed.msgType == TELMSG_TEST,
                   "an alarm result carries an alarm");
        break;
    case PROTCOM_RMRET_VOICE_ALARM:
        FUZZ_CHECK(handed.msgType == TELMSG_VOICE, "a voice result carries a voice alarm");
        break;
    default:
        FUZZ_CHECK(handed.msgType == TELMSG_USER_DATA, "a data result carries user data");
        FUZZ_CHECK(reception.userId.has_value(), "user data only after a user id of the same reception");
        received.idCode = reception.userId->idCode;
        received.idType = reception.userId->idType;
        received.modelCode = reception.userId->modelCode;
        break;
    }
    FUZZ_CHECK(handed == received, "the message is handed on as it came");
}

// A hang-up or redirect: the bytes it sent, its result and how long it took.
void CheckCommand(const FuzzTelLine& line, const std::vector<uint8_t>& bytes, int16_t result, uint32_t elapsedMs,
                  uint32_t leastMs)
{
    FUZZ_CHECK(line.exchanges.empty(), "a command starts no reception");
    FUZZ_CHECK(result == PROTCOM_SDRET_DONE || result == PROTCOM_SDRET_COM_ERROR, "a command's result");
    FUZZ_CHECK(line.sentData.size() == 1 && line.sentData.front() == bytes, "a command sends its bytes once");
    if (result == PROTCOM_SDRET_DONE)
        FUZZ_CHECK(elapsedMs >= leastMs, "a command waits its pauses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const DialogueRun::Input input = DialogueRun::Split(bytes, size);
    if (input.operations == nullptr)
        return 0;
    FakeTickSource clock(50000);
    FuzzTelLine line(input.records, input.recordsSize);
    CP100ProtCom prot;
    prot.Init(&line, true, nullptr);
    Reception reception;

    for (size_t n = 0; n < input.count; ++n) {
        const uint8_t op = input.operations[n];
        line.exchanges.clear();
        line.sentData.clear();
        const uint32_t start = clock.GetTickCount();
        switch (op % 4) {
        case 0: {
            std::unique_ptr<CTelHandlerMsg> out;
            const int16_t result = DialogueRun::Receive(prot, clock, size, out);
            CheckReception(reception, line.exchanges, result, out.get());
            break;
        }
        case 1: {
            const int16_t result = DialogueRun::ToResult([&] { return prot.SendDisconnect(); }, clock, size);
            CheckCommand(line, {0x0F}, result, clock.GetTickCount() - start,
                         CP100ProtCom::kCommandWaitMs + CP100ProtCom::kDisconnectDelayMs);
            break;
        }
        case 2: {
            const int32_t mode = (op >> 2) & 1;
            const int16_t result = DialogueRun::ToResult([&] { return prot.SendRedirect(mode); }, clock, size);
            CheckCommand(line, mode != 0 ? std::vector<uint8_t>{0x03} : std::vector<uint8_t>{0x03, 0x10, 0x0F}, result,
                         clock.GetTickCount() - start, CP100ProtCom::kCommandWaitMs + CP100ProtCom::kRedirectDelayMs);
            break;
        }
        default:
            prot.Init(&line, (op & 0x04) != 0, nullptr);
            reception = Reception{};
            break;
        }
    }
    return 0;
}
