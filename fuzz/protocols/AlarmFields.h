#pragma once
// Every field of a decoded telephone message as one value, so that the fuzz
// targets can compare two decodings, or what a dialogue handed on with what
// its line delivered.

#include "messages/TelHandlerMsg.h"

#include <array>
#include <cstdint>
#include <string>

struct AlarmFields {
    uint16_t type = 0;
    int16_t code = 0;
    std::string text;
    int16_t value = 0;
    uint8_t msgType = 0;
    int16_t interfaceType = 0;
    int16_t signalLevel = 0;
    std::string callerInfo;
    std::string idCode;
    int16_t idType = 0;
    int16_t modelCode = 0;
    int16_t ofType = 0;
    uint8_t extraCode = 0;
    std::array<uint8_t, 256> userData{};
    int16_t userDataLen = 0;
    int16_t remaining = 0;
    int16_t protocol = 0;

    static AlarmFields Of(const CTelHandlerMsg& msg)
    {
        AlarmFields f;
        f.type = msg.GetType();
        f.code = msg.code;
        f.text = msg.text;
        f.value = msg.value;
        f.msgType = msg.msgType;
        f.interfaceType = msg.interfaceType;
        f.signalLevel = msg.signalLevel;
        f.callerInfo = msg.callerInfo;
        f.idCode = msg.idCode;
        f.idType = msg.idType;
        f.modelCode = msg.modelCode;
        f.ofType = msg.ofType;
        f.extraCode = msg.extraCode;
        f.userData = msg.userData;
        f.userDataLen = msg.userDataLen;
        f.remaining = msg.remaining;
        f.protocol = msg.protocol;
        return f;
    }

    bool operator==(const AlarmFields&) const = default;
};
