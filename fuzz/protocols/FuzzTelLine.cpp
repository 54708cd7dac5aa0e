#include "fuzz/protocols/FuzzTelLine.h"

#include "fuzz/FuzzCheck.h"

#include <algorithm>

namespace {

constexpr uint8_t kControlPendingFirst = 0x01;
constexpr uint8_t kControlSendFails = 0x02;
constexpr uint8_t kControlLinkFails = 0x04;

bool IsIntermediate(int16_t result)
{
    return result == TELHND_SRRET_PENDING || result == TELHND_SRRET_MSG_TIMEOUT ||
           result == TELHND_SRRET_CHECKSUM_ERROR || result == TELHND_SRRET_TIMING_ERROR;
}

}  // namespace

std::optional<FuzzTelLine::Record> FuzzTelLine::TakeRecord()
{
    if (end - next < 3)
        return std::nullopt;
    Record record;
    record.control = next[0];
    const auto wanted = static_cast<size_t>(next[1]);
    record.frame->SetCommand(next[2]);
    next += 3;
    // A length the frame buffer cannot hold (255) stays what it is: the
    // decoders must refuse it.
    const size_t available = std::min(wanted, static_cast<size_t>(end - next));
    for (size_t i = 0; i < available; ++i)
        record.frame->SetPayload(static_cast<int>(i), next[i]);
    record.frame->SetLength(static_cast<int16_t>(available));
    next += available;
    return record;
}

int16_t FuzzTelLine::Convert(const CComMsg& frame, std::unique_ptr<CTelHandlerMsg>& msg) const
{
    switch (frame.GetCommand()) {
    case CMD_P100_DATA:
        // A P100 message that does not decode counts as no message start.
        msg = p100Info.Decode(frame);
        return msg ? TELHND_SRRET_RECEIVE_OK : TELHND_SRRET_START_TIMEOUT;
    case CMD_CPC_DATA:
        // A CPC answer that does not decode is no answer: the wait times out.
        msg = cpcInfo.Decode(frame);
        return msg ? TELHND_SRRET_RECEIVE_OK : TELHND_SRRET_COM_ERROR;
    case 0x87:
    case 0x90:
        return TELHND_SRRET_START_TIMEOUT;
    case 0x88:
    case 0x8F:
    case 0x8D:  // the modem's identification answers no request of the dialogues
        return TELHND_SRRET_RETRIES_EXCEEDED;
    case 0x89:
        return TELHND_SRRET_MSG_TIMEOUT;
    case 0x8A:
        return TELHND_SRRET_CHECKSUM_ERROR;
    case 0x8B:
        return TELHND_SRRET_TIMING_ERROR;
    default:
        return TELHND_SRRET_COM_ERROR;
    }
}

void FuzzTelLine::CheckRequest(int16_t kind, int16_t value) const
{
    FUZZ_CHECK(kind == TELHND_SR_P100_START || kind == TELHND_SR_CPC, "a request the handler knows");
    if (kind == TELHND_SR_CPC) {
        CComMsg frame(LNK_SEND);
        cpcInfo.Encode(frame, value);
        FUZZ_CHECK(frame.GetLength() > 0, "a CPC request the codec can encode");
        FUZZ_CHECK(frame.GetLength() <= CComMsg::kMaxPayload, "a CPC request within the frame size");
    } else {
        FUZZ_CHECK(value >= 1, "a start attempt counts from 1");
    }
}

int16_t FuzzTelLine::SendReceive(int16_t kind, int16_t value, std::unique_ptr<CTelHandlerMsg>& out)
{
    if (!receiveRunning) {
        CheckRequest(kind, value);
        requestKind = kind;
        requestValue = value;
        receiveRunning = true;
        receivePendingShown = false;
        receiveRecord.reset();
    }
    FUZZ_CHECK(kind == requestKind && value == requestValue, "a running request is repeated unchanged");
    if (!receiveRecord) {
        receiveRecord = TakeRecord();
        receivePendingShown = false;
    }
    int16_t result = TELHND_SRRET_COM_ERROR;
    std::unique_ptr<CTelHandlerMsg> msg;
    if (receiveRecord) {
        if ((receiveRecord->control & kControlPendingFirst) && !receivePendingShown) {
            receivePendingShown = true;
            return TELHND_SRRET_PENDING;
        }
        if (!(receiveRecord->control & kControlLinkFails))
            result = Convert(*receiveRecord->frame, msg);
        receiveRecord.reset();
    }
    Exchange exchange{kind, value, result, std::nullopt};
    if (result == TELHND_SRRET_RECEIVE_OK && msg)
        exchange.answer = AlarmFields::Of(*msg);
    exchanges.push_back(std::move(exchange));
    if (result == TELHND_SRRET_RECEIVE_OK)
        out = std::move(msg);
    if (!IsIntermediate(result))
        receiveRunning = false;
    return result;
}

int16_t FuzzTelLine::SendData(const CBufferMsg& data)
{
    if (!dataRunning) {
        FUZZ_CHECK(data.length > 0, "data to send are not empty");
        FUZZ_CHECK(data.length <= CComMsg::kMaxPayload, "data to send fit one frame");
        sentData.emplace_back(data.data.begin(), data.data.begin() + data.length);
        dataRunning = true;
        dataRecord = TakeRecord();
        if (dataRecord && (dataRecord->control & kControlPendingFirst))
            return TELHND_SDRET_PENDING;
    }
    dataRunning = false;
    const bool done = dataRecord && !(dataRecord->control & (kControlSendFails | kControlLinkFails));
    dataRecord.reset();
    return done ? TELHND_SDRET_DONE : TELHND_SDRET_COM_ERROR;
}
