#include "tel/ModemLink.h"

#include "core/TickSource.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int kMaxDiscard = 256;  // bytes thrown away by one flush

}  // namespace

int16_t ModemLink::Open(int16_t portNumber, int32_t baud)
{
    port.SetPortNumber(portNumber);
    port.SetBaudRate(baud);
    codec.SetFixedLength(kFixedLength);
    codec.Reset();
    return port.Open() == COMRET_OK ? LNKRET_OPEN_OK : LNKRET_OPEN_FAILED;
}

void ModemLink::Close()
{
    port.Close();
    codec.Reset();
}

int16_t ModemLink::SendFrame(const uint8_t* buffer, int16_t length)
{
    // A body the length byte cannot announce would put the modem out of step
    // with every following frame; such a frame is not sent at all (Encode
    // writes nothing). The whole frame goes to the driver in one write.
    uint8_t frame[FrameCodec::kMaxWireSize] = {};
    const std::size_t count = FrameCodec::Encode(buffer, length, codec.GetFixedLength(), frame);
    if (count == 0)
        return LNKRET_SEND_ERROR;
    return port.Write(frame, count) == 0 ? LNKRET_SENT : LNKRET_SEND_ERROR;
}

void ModemLink::DiscardWaiting()
{
    uint8_t b = 0;
    for (int i = 0; i < kMaxDiscard && port.ReadByte(b) == 1; ++i) {
    }
}

void ModemLink::Flush()
{
    DiscardWaiting();
    codec.Reset();
}

int16_t ModemLink::Poll(uint8_t* buffer, int16_t& outLength)
{
    bool idle = false;
    const int16_t result = Step(buffer, outLength, idle);
    if (idle)
        port.WaitReadable(1);
    return result;
}

int16_t ModemLink::ReceiveFrame(uint8_t* buffer, int16_t& outLength, uint32_t timeoutMs)
{
    const uint32_t start = GetTickCount();
    for (;;) {
        bool idle = false;
        const int16_t result = Step(buffer, outLength, idle);
        if (result != LNKRET_PENDING)
            return result;
        const uint32_t waited = GetTickCount() - start;
        if (waited >= timeoutMs)
            return LNKRET_TIMEOUT;
        // A byte was taken: look again at once. The line is quiet: sleep
        // until a byte comes, the time-out, or (inside a frame) the gap
        // that ends the frame.
        if (idle)
            port.WaitReadable(QuietWaitMs(timeoutMs - waited));
    }
}

uint32_t ModemLink::QuietWaitMs(uint32_t leftMs) const
{
    if (!codec.InFrame())
        return leftMs;
    const uint32_t sinceByte = GetTickCount() - lastByteTime;
    const uint32_t toGap = sinceByte >= kInterByteGapMs ? 0 : kInterByteGapMs - sinceByte;
    return std::min(leftMs, toGap);
}

int16_t ModemLink::Step(uint8_t* buffer, int16_t& outLength, bool& idle)
{
    const uint32_t now = GetTickCount();

    // The modem sends a frame in one go; a pause inside one means the rest
    // was lost. Whatever is waiting after the pause belongs to that broken
    // frame too, so it goes as well and the next byte starts a new frame.
    if (codec.InFrame() && now - lastByteTime >= kInterByteGapMs) {
        DiscardWaiting();
        codec.Reset();
    }

    uint8_t b = 0;
    const int read = port.ReadByte(b);
    if (read == 2)
        return LNKRET_READ_ERROR;
    if (read != 1) {
        idle = true;
        return LNKRET_PENDING;
    }

    switch (codec.Feed(b, buffer, outLength)) {
    case FrameCodec::Result::Received:
        return LNKRET_RECEIVED;
    case FrameCodec::Result::ChecksumError:
        return LNKRET_CHECKSUM_ERROR;
    case FrameCodec::Result::Pending:
        break;
    }
    lastByteTime = now;
    return LNKRET_PENDING;
}
