#pragma once
// How the decoder targets build a frame from their input and decode it: the
// same frame decodes the same way every time, whatever lies in the frame's
// buffer beyond its length.

#include "fuzz/FuzzCheck.h"
#include "fuzz/protocols/AlarmFields.h"
#include "messages/ComMsg.h"
#include "messages/TelHandlerMsg.h"

#include <cstdint>
#include <memory>

namespace DecodeRun {

// The frame of count payload bytes, with beyond in the rest of its buffer.
inline std::unique_ptr<CComMsg> MakeFrame(uint8_t command, const uint8_t* body, int count, uint8_t beyond)
{
    auto frame = std::make_unique<CComMsg>(LNK_FRAME);
    frame->SetCommand(command);
    for (int i = 0; i < CComMsg::kMaxPayload; ++i)
        frame->SetPayload(i, i < count ? body[i] : beyond);
    frame->SetLength(static_cast<int16_t>(count));
    return frame;
}

// What codec decodes from the frame, checked to be the same with other bytes
// beyond the frame's length.
template <typename Codec>
std::unique_ptr<CTelHandlerMsg> Decode(const Codec& codec, uint8_t command, const uint8_t* body, int count)
{
    std::unique_ptr<CTelHandlerMsg> msg = codec.Decode(*MakeFrame(command, body, count, 0));
    for (uint8_t beyond : {uint8_t{0}, uint8_t{0x01}, uint8_t{0xFF}}) {
        const std::unique_ptr<CTelHandlerMsg> again = codec.Decode(*MakeFrame(command, body, count, beyond));
        FUZZ_CHECK((msg == nullptr) == (again == nullptr), "the same frame decodes the same way");
        if (msg)
            FUZZ_CHECK(AlarmFields::Of(*msg) == AlarmFields::Of(*again), "the same frame gives the same message");
    }
    return msg;
}

}  // namespace DecodeRun
