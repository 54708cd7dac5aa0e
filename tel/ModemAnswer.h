#pragma once
// One answer frame of the telephone modem as the link thread reads it: whether
// the command is one the modem may send, its status byte, and what a poll
// answer carries besides the status (the value of the line or the caller's
// number). The frame is as the link stored it: the command at data[0] and
// bodyLength body bytes from data[1], the status byte first.

#include "messages/ComMsg.h"

#include <cstdint>
#include <string>

class CModemAnswer {
public:
    CModemAnswer(const CComMsg& frame, int16_t bodyLength);

    uint8_t GetCommand() const { return command; }
    // Commands 0x81 to 0x97; anything else is no answer of the modem.
    bool IsValidCommand() const;
    bool IsPoll() const { return command == CMD_POLL; }

    // The modem reported an internal error (STATUS_ICT_ERROR).
    bool HasIctError() const { return ictError; }
    // The status byte without the internal-error bit; 0 when the body is empty.
    uint8_t GetStatus() const { return status; }

    // A poll answer of two body bytes carries one value byte.
    bool HasValue() const { return hasValue; }
    int16_t GetValue() const { return value; }
    // A longer poll answer whose first payload byte is 0 carries the caller's
    // number: quotes removed, bytes that are no UTF-8 replaced by U+FFFD.
    bool HasCallerId() const { return hasCallerId; }
    const std::string& GetCallerId() const { return callerId; }

    // Payload length of an answer that is forwarded: the body without its
    // status byte, never below 0.
    int16_t GetPayloadLength() const { return payloadLength; }

private:
    uint8_t command = 0;
    bool ictError = false;
    uint8_t status = 0;
    bool hasValue = false;
    int16_t value = 0;
    bool hasCallerId = false;
    std::string callerId;
    int16_t payloadLength = 0;
};
