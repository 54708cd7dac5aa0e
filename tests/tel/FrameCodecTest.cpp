// The modem link's receiver on its own, where a frame does not arrive in one
// receive call.

#include "tel/FrameCodec.h"

#include <gtest/gtest.h>

#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// The link thread gives every receive call a buffer of its own, so a frame
// that straddles two calls is stored into two buffers; what was taken in the
// first call must still be part of the frame the second call delivers.
TEST(FrameCodecTest, AFrameSplitBetweenTwoReceiveBuffersComesOutWhole)
{
    const Bytes wire = {0x8D, 0x04, 0x10, 0x01, 0x42, 0x0C, 0xFF ^ 0x8D ^ 0x04 ^ 0x10 ^ 0x01 ^ 0x42 ^ 0x0C};
    const Bytes stored = {0x8D, 0x10, 0x01, 0x42, 0x0C};
    for (std::size_t split = 1; split < wire.size(); ++split) {
        SCOPED_TRACE(split);
        FrameCodec codec;
        codec.SetFixedLength(2);
        Bytes first(FrameCodec::kFrameBufferSize, 0xEE);
        Bytes second(FrameCodec::kFrameBufferSize, 0xEE);
        int16_t length = -1;
        for (std::size_t i = 0; i < split; ++i)
            ASSERT_EQ(codec.Feed(wire[i], first.data(), length), FrameCodec::Result::Pending);
        for (std::size_t i = split; i + 1 < wire.size(); ++i)
            ASSERT_EQ(codec.Feed(wire[i], second.data(), length), FrameCodec::Result::Pending);
        ASSERT_EQ(codec.Feed(wire.back(), second.data(), length), FrameCodec::Result::Received);
        ASSERT_EQ(length, 4);
        EXPECT_EQ(Bytes(second.begin(), second.begin() + 5), stored);
    }
}

}  // namespace
