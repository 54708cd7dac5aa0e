#pragma once
// The telephone handler as the dialogues see it, served from fuzz input. The
// line reads one record per answer the dialogue waits for:
//
//   control, length, command, length payload bytes
//
// The frame (command and payload) goes through what the handler does with a
// frame from the modem: 0x86 and 0x8E are decoded by the protocol codecs, the
// modem's result codes become their SendReceive results, and a frame that
// answers nothing leaves the handler waiting until it gives up with a COM
// error. Control bit 0 makes the line report "pending" once before the
// record's answer; bit 1 fails a SendData; bit 2 fails the exchange with a COM
// error whatever the frame (the link stopped). When the input is used up the
// link is gone: every request ends with a COM error.
//
// The line records every request, every result and every message it handed
// out, and checks what the dialogue sends (the properties are checked as the
// requests come, with FUZZ_CHECK).

#include "fuzz/protocols/AlarmFields.h"
#include "protocols/CpcInfo.h"
#include "protocols/P100Info.h"
#include "protocols/TelLine.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class FuzzTelLine : public CTelLine {
public:
    // One final or intermediate SendReceive result, with the request it
    // belonged to and, on TELHND_SRRET_RECEIVE_OK, the message handed out.
    struct Exchange {
        int16_t kind;
        int16_t value;
        int16_t result;
        std::optional<AlarmFields> answer;
    };

    FuzzTelLine(const uint8_t* data, size_t size) : next(data), end(data + size) {}

    int16_t SendReceive(int16_t kind, int16_t value, std::unique_ptr<CTelHandlerMsg>& out) override;
    int16_t SendData(const CBufferMsg& data) override;

    int16_t LineControl(bool) override { return TELHND_LCRET_OK; }
    void VoiceCallNotify(bool) override {}
    bool IsRing() const override { return false; }
    bool IsHandsetOffHook() const override { return false; }
    bool IsConnected() const override { return true; }
    bool IsBusy() const override { return false; }
    bool IsComTimeout() const override { return false; }

    std::vector<Exchange> exchanges;
    std::vector<std::vector<uint8_t>> sentData;

private:
    struct Record {
        uint8_t control = 0;
        std::unique_ptr<CComMsg> frame = std::make_unique<CComMsg>(LNK_FRAME);
    };
    // The next record, or none when the input is used up.
    std::optional<Record> TakeRecord();
    // What the handler makes of a frame: a SendReceive result and, on
    // TELHND_SRRET_RECEIVE_OK, the decoded message.
    int16_t Convert(const CComMsg& frame, std::unique_ptr<CTelHandlerMsg>& msg) const;
    // Checks a request as the handler would put it into a frame.
    void CheckRequest(int16_t kind, int16_t value) const;

    const uint8_t* next;
    const uint8_t* end;
    CCpcInfo cpcInfo;
    CP100Info p100Info;
    bool receiveRunning = false;
    bool receivePendingShown = false;
    int16_t requestKind = 0;
    int16_t requestValue = 0;
    bool dataRunning = false;
    std::optional<Record> dataRecord;
    std::optional<Record> receiveRecord;
};
