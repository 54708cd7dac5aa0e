#pragma once
// The framing of the link to the telephone modem, without the port: the bytes
// of a frame to send, and the receiver that cuts the modem's byte stream into
// frames one byte at a time. A frame is a command byte, a length byte (only
// when bit 7 of the command is set), the body (status byte first, then the
// payload) and a checksum: 0xFF XOR every byte before it. Commands with bit 7
// clear carry no length byte and a body of the fixed length.
//
// The receiver keeps no time: ModemLink ends a frame that pauses (Reset).

#include <array>
#include <cstddef>
#include <cstdint>

class FrameCodec {
public:
    // A stored frame: the command at byte 0, up to 255 body bytes after it.
    static constexpr int kFrameBufferSize = 256;
    // What one length byte can announce.
    static constexpr int16_t kMaxBodyLength = 255;
    // The longest frame on the wire: command, length byte, body, checksum.
    static constexpr std::size_t kMaxWireSize = kFrameBufferSize + 2;
    // Bit 7 of the command: a length byte follows.
    static constexpr uint8_t kLengthFollows = 0x80;

    enum class Result { Pending, Received, ChecksumError };

    // Writes the frame of buffer (buffer[0] the command, buffer[1..] the body)
    // to wire, which holds kMaxWireSize bytes, and returns its size. length is
    // the body length announced in the length byte; a command with bit 7 clear
    // takes fixedLength body bytes instead. A length the length byte cannot
    // carry (below 0 or above 255) writes nothing and returns 0.
    static std::size_t Encode(const uint8_t* buffer, int16_t length, int16_t fixedLength, uint8_t* wire);

    // Body length of the commands with bit 7 clear (0 to 255).
    void SetFixedLength(int16_t length);
    int16_t GetFixedLength() const { return fixedLength; }

    // Forgets an unfinished frame: the next byte is taken for a command.
    void Reset() { state = RX_COMMAND; }
    // True from the first byte of a frame until its checksum.
    bool InFrame() const { return state != RX_COMMAND; }

    // Takes the next byte of the stream. A frame is collected inside the
    // receiver, so it may arrive over calls with different buffers. Received:
    // buffer (kFrameBufferSize bytes) gets the command at byte 0 and the body
    // from byte 1, outLength the body length. ChecksumError: outLength 0,
    // buffer untouched.
    Result Feed(uint8_t byte, uint8_t* buffer, int16_t& outLength);

private:
    enum : int16_t { RX_COMMAND = 0, RX_LENGTH = 1, RX_BODY = 2, RX_CHECKSUM = 3 };

    int16_t fixedLength = 0;
    int16_t state = RX_COMMAND;
    int16_t storedCount = 0;
    int16_t expectedLength = 0;
    int16_t bodyCount = 0;
    uint8_t checksum = 0;
    std::array<uint8_t, kFrameBufferSize> frame{};
};
