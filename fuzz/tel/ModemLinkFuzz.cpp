// The framing of the modem link: the receiver that cuts the modem's bytes
// into frames and the encoder of the station's frames, as ModemLink uses them.
//
// The input is a byte stream with a few control bytes at its end. The stream
// goes through the receiver once byte by byte and once in chunks of random
// sizes, every chunk with a buffer of its own (the link thread gives every
// receive call a new one); the same frames must come out. Every frame that
// comes out is exactly the bytes it was received from, re-encoded, and never
// longer than the buffer. Then a frame taken from the input is encoded and fed
// back behind noise: it comes out unchanged.

#include "fuzz/FuzzCheck.h"
#include "tel/FrameCodec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// What the receiver reported after one byte.
struct Event {
    std::size_t position = 0;  // of the byte that ended the frame
    FrameCodec::Result result = FrameCodec::Result::Pending;
    Bytes frame;  // command and body, for a received frame
    bool operator==(const Event& other) const
    {
        return position == other.position && result == other.result && frame == other.frame;
    }
};

// A buffer as the caller hands it in: exactly kFrameBufferSize bytes on the
// heap (so a write past it is caught), filled with bytes that are no frame.
Bytes CallerBuffer(uint8_t fill)
{
    return Bytes(FrameCodec::kFrameBufferSize, fill);
}

// Feeds stream[from, to) and appends what came out.
void Feed(FrameCodec& codec, const Bytes& stream, std::size_t from, std::size_t to, Bytes& buffer,
          std::vector<Event>& events)
{
    for (std::size_t i = from; i < to; ++i) {
        int16_t length = -1;
        const FrameCodec::Result result = codec.Feed(stream[i], buffer.data(), length);
        if (result == FrameCodec::Result::Pending)
            continue;
        Event event;
        event.position = i;
        event.result = result;
        if (result == FrameCodec::Result::Received) {
            FUZZ_CHECK(length >= 0 && length <= FrameCodec::kMaxBodyLength, "a frame fits the buffer");
            event.frame.assign(buffer.begin(), buffer.begin() + 1 + length);
        } else {
            FUZZ_CHECK(length == 0, "a spoiled frame has no body");
        }
        events.push_back(std::move(event));
    }
}

// The size of the frame on the wire whose first bytes start at begin.
std::size_t WireSize(const Bytes& stream, std::size_t begin, int16_t fixedLength)
{
    const uint8_t command = stream[begin];
    if ((command & FrameCodec::kLengthFollows) == 0)
        return 1 + static_cast<std::size_t>(fixedLength) + 1;
    return 1 + 1 + stream[begin + 1] + 1;
}

// Every result ends a frame that started where the receiver was last between
// frames: its bytes are the wire frame of what was received, or that frame
// with a checksum that does not fit.
void CheckAgainstStream(const Bytes& stream, const std::vector<Event>& events, int16_t fixedLength)
{
    std::size_t begin = 0;
    for (const Event& event : events) {
        const std::size_t size = event.position + 1 - begin;
        FUZZ_CHECK(size >= 2 && size <= FrameCodec::kMaxWireSize, "a frame on the wire is within its bounds");
        FUZZ_CHECK(size == WireSize(stream, begin, fixedLength), "a frame ends where its length says");
        uint8_t sum = 0xFF;
        for (std::size_t i = begin; i < event.position; ++i)
            sum ^= stream[i];
        if (event.result == FrameCodec::Result::Received) {
            FUZZ_CHECK(sum == stream[event.position], "a received frame has its checksum");
            uint8_t wire[FrameCodec::kMaxWireSize] = {};
            const auto bodyLength = static_cast<int16_t>(event.frame.size() - 1);
            Bytes buffer = event.frame;
            buffer.resize(FrameCodec::kFrameBufferSize);
            const std::size_t count = FrameCodec::Encode(buffer.data(), bodyLength, fixedLength, wire);
            FUZZ_CHECK(count == size && std::equal(wire, wire + count, stream.begin() + static_cast<long>(begin)),
                       "a received frame encodes to the bytes it came from");
        } else {
            FUZZ_CHECK(sum != stream[event.position], "only a wrong checksum spoils a frame");
        }
        begin = event.position + 1;
    }
}

// Encodes the frame in buffer, feeds it behind noise and expects it back.
void CheckRoundTrip(const Bytes& buffer, int16_t length, const Bytes& noise, bool resetAfterNoise, int16_t fixedLength)
{
    uint8_t wire[FrameCodec::kMaxWireSize] = {};
    const std::size_t count = FrameCodec::Encode(buffer.data(), length, fixedLength, wire);
    if (length < 0 || length > FrameCodec::kMaxBodyLength) {
        FUZZ_CHECK(count == 0, "a length the length byte cannot carry is refused");
        return;
    }
    const bool lengthFollows = (buffer[0] & FrameCodec::kLengthFollows) != 0;
    const int16_t bodyLength = lengthFollows ? length : fixedLength;
    FUZZ_CHECK(count == static_cast<std::size_t>(bodyLength) + (lengthFollows ? 3u : 2u), "the frame has its size");

    FrameCodec codec;
    codec.SetFixedLength(fixedLength);
    Bytes out = CallerBuffer(0xEE);
    int16_t outLength = -1;
    for (uint8_t b : noise)
        codec.Feed(b, out.data(), outLength);
    // The link thread flushes before every frame it sends, and a pause of the
    // modem ends a frame; without either, only a stream that is between
    // frames takes the next frame as it is.
    if (resetAfterNoise)
        codec.Reset();
    else if (codec.InFrame())
        return;

    out = CallerBuffer(0xEE);
    for (std::size_t i = 0; i + 1 < count; ++i)
        FUZZ_CHECK(codec.Feed(wire[i], out.data(), outLength) == FrameCodec::Result::Pending,
                   "a frame is not complete before its checksum");
    FUZZ_CHECK(codec.Feed(wire[count - 1], out.data(), outLength) == FrameCodec::Result::Received,
               "an encoded frame is received");
    FUZZ_CHECK(outLength == bodyLength, "the body length comes back");
    FUZZ_CHECK(std::equal(out.begin(), out.begin() + 1 + bodyLength, buffer.begin()), "the frame comes back unchanged");
    FUZZ_CHECK(!codec.InFrame(), "the receiver waits for the next frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // Control values come from the end of the input, the stream from its start.
    const uint8_t mode = data.ConsumeIntegral<uint8_t>();
    const auto chunkSeed = data.ConsumeIntegral<uint32_t>();
    const auto roundTripLength = data.ConsumeIntegral<int16_t>();
    const auto noiseLength = data.ConsumeIntegral<uint8_t>();
    const Bytes stream = data.ConsumeRemainingBytes<uint8_t>();

    // The link's fixed length is 2 once the port is open, 0 before; any other
    // value must be held within what a frame can carry.
    int16_t askedLength = 2;
    if ((mode & 0x03) == 0)
        askedLength = 0;
    else if ((mode & 0x03) == 3)
        askedLength = static_cast<int16_t>(chunkSeed);
    FrameCodec settings;
    settings.SetFixedLength(askedLength);
    const int16_t fixedLength = settings.GetFixedLength();
    FUZZ_CHECK(fixedLength >= 0 && fixedLength <= FrameCodec::kMaxBodyLength, "the fixed length fits a frame");

    // Byte by byte with one buffer.
    FrameCodec whole;
    whole.SetFixedLength(fixedLength);
    Bytes buffer = CallerBuffer(0xA5);
    std::vector<Event> expected;
    Feed(whole, stream, 0, stream.size(), buffer, expected);
    CheckAgainstStream(stream, expected, fixedLength);

    // In chunks, each with a buffer of its own.
    FrameCodec chunked;
    chunked.SetFixedLength(fixedLength);
    std::minstd_rand random(chunkSeed);
    std::vector<Event> seen;
    for (std::size_t from = 0; from < stream.size();) {
        const std::size_t to = std::min(stream.size(), from + 1 + random() % 300);
        Bytes chunkBuffer = CallerBuffer(static_cast<uint8_t>(random()));
        Feed(chunked, stream, from, to, chunkBuffer, seen);
        from = to;
    }
    FUZZ_CHECK(seen == expected, "the same frames come out whatever the chunks");
    FUZZ_CHECK(chunked.InFrame() == whole.InFrame(), "the chunks end in the same frame");

    // The round trip: the start of the stream is the frame, its end the noise.
    Bytes frame(stream.begin(), stream.begin() + static_cast<long>(std::min<std::size_t>(stream.size(), 256)));
    frame.resize(FrameCodec::kFrameBufferSize);
    const std::size_t noiseCount = std::min<std::size_t>(noiseLength, stream.size());
    const Bytes noise(stream.end() - static_cast<long>(noiseCount), stream.end());
    // Mostly a length the length byte can carry; now and then any at all.
    const int16_t length = (mode & 0x08) != 0 ? roundTripLength : static_cast<int16_t>(roundTripLength & 0xFF);
    CheckRoundTrip(frame, length, noise, (mode & 0x04) != 0, fixedLength);
    return 0;
}
