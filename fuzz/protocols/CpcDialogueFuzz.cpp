// The CPC dialogue on a line served from fuzz input (FuzzTelLine.h): any
// order of receptions, hang-ups, time updates, time-update countdowns and
// restarts, against any frames the modem might deliver. Every operation ends;
// the dialogue only asks for what CPC requests encode; and an alarm is handed
// on only as it came in an alarm answer of this reception, with the model
// code of its identification, after the telephone acknowledged it with the
// acknowledgement of its kind (a battery or test alarm after the hang-up).

#include "fuzz/FuzzCheck.h"
#include "fuzz/protocols/AlarmFields.h"
#include "fuzz/protocols/DialogueRun.h"
#include "fuzz/protocols/FuzzTelLine.h"
#include "protocols/CpcInfo.h"
#include "protocols/CpcProtCom.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using Exchange = FuzzTelLine::Exchange;

bool IsAnswer(const Exchange& e, int16_t request)
{
    return e.value == request && e.result == TELHND_SRRET_RECEIVE_OK && e.answer;
}

bool IsAck(const Exchange& e, int16_t request)
{
    return IsAnswer(e, request) && e.answer->msgType == TELMSG_CPC_ACK && e.answer->value == 1;
}

// The exchanges of one reception; out is the alarm handed on with result.
void CheckReception(const std::vector<Exchange>& exchanges, int16_t result, const CTelHandlerMsg* out)
{
    for (const Exchange& e : exchanges)
        FUZZ_CHECK(e.kind == TELHND_SR_CPC, "the CPC dialogue sends CPC requests only");

    const bool handsOn = result == PROTCOM_RMRET_ALARM || result == PROTCOM_RMRET_VOICE_ALARM;
    FUZZ_CHECK(result == PROTCOM_RMRET_ALARM || result == PROTCOM_RMRET_VOICE_ALARM ||
                   result == PROTCOM_RMRET_RECEIVE_ERROR || result == PROTCOM_RMRET_RECEIVE_TIMEOUT ||
                   result == PROTCOM_RMRET_COM_ERROR,
               "a reception's result");
    FUZZ_CHECK(handsOn == (out != nullptr), "an alarm exactly with an alarm result");
    if (!out)
        return;

    FuzzCheck::CheckAlarmText(out->idCode);
    FuzzCheck::CheckAlarmText(out->text);
    FuzzCheck::CheckAlarmText(out->callerInfo);
    const bool voice = out->msgType == TELMSG_VOICE;
    FUZZ_CHECK(voice == (result == PROTCOM_RMRET_VOICE_ALARM), "a voice alarm keeps the line open");
    FUZZ_CHECK(voice || out->msgType == TELMSG_OP_FAIL || out->msgType == TELMSG_TEST, "an alarm type");

    // The alarm answer it came in; the identification before it gives the model.
    AlarmFields handed = AlarmFields::Of(*out);
    size_t alarmAt = exchanges.size();
    int16_t model = -1;
    for (size_t i = 0; i < exchanges.size(); ++i) {
        const Exchange& e = exchanges[i];
        if (IsAnswer(e, CPC_REQ_ID) && e.answer->msgType == TELMSG_CPC_ID)
            model = e.answer->value;
        if (IsAnswer(e, CPC_REQ_ALARMCODE)) {
            AlarmFields received = *e.answer;
            received.value = handed.value;
            if (received == handed) {
                alarmAt = i;
                break;
            }
        }
    }
    FUZZ_CHECK(alarmAt < exchanges.size(), "the alarm came in an alarm answer of this reception");
    FUZZ_CHECK(model >= 0 && handed.value == model, "the alarm carries the model of the identification");

    const int16_t ackRequest = voice ? CPC_REQ_ACK_VOICE : CPC_REQ_ACK_OTHER;
    size_t ackAt = exchanges.size();
    for (size_t i = alarmAt + 1; i < exchanges.size(); ++i) {
        if (IsAck(exchanges[i], ackRequest)) {
            ackAt = i;
            break;
        }
    }
    FUZZ_CHECK(ackAt < exchanges.size(), "the telephone acknowledged the alarm with the ack of its kind");
    if (!voice)
        FUZZ_CHECK(ackAt + 1 < exchanges.size() && exchanges.back().value == CPC_REQ_DISCONNECT,
                   "a battery or test alarm goes on after the hang-up");
}

// The exchanges of one command (hang-up or time update) and its result.
void CheckCommand(const std::vector<Exchange>& exchanges, int16_t request, int16_t result)
{
    for (const Exchange& e : exchanges)
        FUZZ_CHECK(e.kind == TELHND_SR_CPC && e.value == request, "a command sends its own request only");
    FUZZ_CHECK(result >= PROTCOM_SDRET_DONE && result <= PROTCOM_SDRET_COM_ERROR, "a command's result");
    if (result == PROTCOM_SDRET_DONE)
        FUZZ_CHECK(!exchanges.empty() && IsAck(exchanges.back(), request), "done only when acknowledged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const DialogueRun::Input input = DialogueRun::Split(bytes, size);
    if (input.operations == nullptr)
        return 0;
    FakeTickSource clock(50000);
    FuzzTelLine line(input.records, input.recordsSize);
    CCpcProtCom prot;
    prot.Init(&line, true, nullptr);

    for (size_t n = 0; n < input.count; ++n) {
        const uint8_t op = input.operations[n];
        line.exchanges.clear();
        switch (op % 5) {
        case 0: {
            std::unique_ptr<CTelHandlerMsg> out;
            const int16_t result = DialogueRun::Receive(prot, clock, size, out);
            CheckReception(line.exchanges, result, out.get());
            break;
        }
        case 1:
            CheckCommand(line.exchanges, CPC_REQ_DISCONNECT,
                         DialogueRun::ToResult([&] { return prot.SendDisconnect(); }, clock, size));
            break;
        case 2: {
            const int16_t result = DialogueRun::ToResult([&] { return prot.SendTimeUpdate(); }, clock, size);
            CheckCommand(line.exchanges, CPC_REQ_TIME_UPDATE, result);
            break;
        }
        case 3: {
            // A voice call's seconds: at most one time update is due in any
            // run of calls shorter than the interval.
            int due = 0;
            const int calls = (op / 5) * 8;
            for (int i = 0; i < calls; ++i)
                due += prot.IsTimeUpdateDue(static_cast<int16_t>(i)) ? 1 : 0;
            FUZZ_CHECK(due <= 1 + calls / CCpcProtCom::kTimeUpdateInterval, "time updates are spaced");
            FUZZ_CHECK(line.exchanges.empty(), "counting sends nothing");
            break;
        }
        default:
            prot.Init(&line, (op & 0x08) != 0, nullptr);
            break;
        }
    }
    return 0;
}
