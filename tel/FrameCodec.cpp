#include "tel/FrameCodec.h"

#include <algorithm>

std::size_t FrameCodec::Encode(const uint8_t* buffer, int16_t length, int16_t fixedLength, uint8_t* wire)
{
    if (buffer == nullptr || wire == nullptr || length < 0 || length > kMaxBodyLength)
        return 0;
    std::size_t count = 0;
    const uint8_t command = buffer[0];
    wire[count++] = command;
    int16_t bodyLength = std::clamp<int16_t>(fixedLength, 0, kMaxBodyLength);
    if ((command & kLengthFollows) != 0) {
        wire[count++] = static_cast<uint8_t>(length);
        bodyLength = length;
    }
    for (int16_t i = 1; i <= bodyLength; ++i)
        wire[count++] = buffer[i];
    uint8_t sum = 0xFF;
    for (std::size_t i = 0; i < count; ++i)
        sum ^= wire[i];
    wire[count++] = sum;
    return count;
}

void FrameCodec::SetFixedLength(int16_t length)
{
    fixedLength = std::clamp<int16_t>(length, 0, kMaxBodyLength);
}

FrameCodec::Result FrameCodec::Feed(uint8_t b, uint8_t* buffer, int16_t& outLength)
{
    switch (state) {
    case RX_COMMAND:
        storedCount = 0;
        bodyCount = 0;
        checksum = 0xFF;
        frame[static_cast<std::size_t>(storedCount++)] = b;
        checksum ^= b;
        if ((b & kLengthFollows) != 0) {
            state = RX_LENGTH;
        } else {
            expectedLength = fixedLength;
            state = expectedLength > 0 ? RX_BODY : RX_CHECKSUM;
        }
        break;

    case RX_LENGTH:
        expectedLength = b;
        checksum ^= b;
        state = expectedLength > 0 ? RX_BODY : RX_CHECKSUM;
        break;

    case RX_BODY:
        frame[static_cast<std::size_t>(storedCount++)] = b;
        checksum ^= b;
        if (++bodyCount >= expectedLength)
            state = RX_CHECKSUM;
        break;

    case RX_CHECKSUM:
    default:
        state = RX_COMMAND;
        if (b == checksum) {
            std::copy_n(frame.begin(), storedCount, buffer);
            outLength = expectedLength;
            return Result::Received;
        }
        outLength = 0;
        return Result::ChecksumError;
    }
    return Result::Pending;
}
