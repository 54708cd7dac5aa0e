// The link thread's reading of a poll answer that carries the caller's number.

#include "tel/ModemAnswer.h"

#include "core/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The number becomes the caller information of the alarm, which is UTF-8
// everywhere after the link: bytes that are no UTF-8 must not reach it as
// they are, while a number as the modem sends it stays as it is.
TEST(ModemAnswerTest, TheCallersNumberIsValidUtf8)
{
    const struct {
        const char* what;
        std::vector<uint8_t> number;  // the payload after the 0
        std::string expected;
    } cases[] = {
        {"digits in quotes", {'"', '0', '4', '0', '1', '"'}, "0401"},
        {"international", {'"', '+', '3', '5', '8', '4', '0', '"'}, "+35840"},
        {"UTF-8 is kept",
         {0xC3, 0x84, '1'},
         "\xC3\x84"
         "1"},
        {"a Latin-1 byte",
         {'0', 0xE9, '1'},
         "0\xEF\xBF\xBD"
         "1"},
        {"a cut sequence at the end", {'1', 0xE2, 0x82}, "1\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a lone continuation byte",
         {0x80, '"', '2'},
         "\xEF\xBF\xBD"
         "2"},
        {"only a quote", {'"'}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CComMsg frame(LNK_FRAME);
        frame.SetCommand(CMD_POLL);
        frame.SetStatusByte(STATUS_LINE);
        frame.SetPayload(0, 0);
        for (std::size_t i = 0; i < c.number.size(); ++i)
            frame.SetPayload(static_cast<int>(i + 1), c.number[i]);
        const CModemAnswer answer(frame, static_cast<int16_t>(2 + c.number.size()));
        ASSERT_TRUE(answer.HasCallerId());
        EXPECT_FALSE(answer.HasValue());
        EXPECT_EQ(answer.GetCallerId(), c.expected);
        EXPECT_TRUE(Utf8::IsValid(answer.GetCallerId()));
    }
}

}  // namespace
