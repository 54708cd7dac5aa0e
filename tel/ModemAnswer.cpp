#include "tel/ModemAnswer.h"

#include "core/Utf8.h"

#include <algorithm>

CModemAnswer::CModemAnswer(const CComMsg& frame, int16_t bodyLength)
    : command(frame.GetCommand()), payloadLength(static_cast<int16_t>(std::max(bodyLength - 1, 0)))
{
    const uint8_t statusByte = bodyLength >= 1 ? frame.GetStatusByte() : 0;
    ictError = (statusByte & STATUS_ICT_ERROR) != 0;
    status = static_cast<uint8_t>(statusByte & ~STATUS_ICT_ERROR);
    if (!IsPoll())
        return;

    // Body: status byte, then either one value byte, or a 0 and the caller's number.
    if (bodyLength == 2) {
        hasValue = true;
        value = frame.GetPayload(0);
    } else if (bodyLength > 2 && frame.GetPayload(0) == 0) {
        hasCallerId = true;
        std::string number;
        for (int i = 1; i <= bodyLength - 2; ++i) {
            const auto c = static_cast<char>(frame.GetPayload(i));
            if (c != '"')
                number += c;
        }
        // The number goes into the alarm, whose texts are UTF-8; a byte that
        // is no UTF-8 must not make it invalid.
        callerId = Utf8::Sanitize(number);
    }
}

bool CModemAnswer::IsValidCommand() const
{
    return command >= CMD_FIRST_VALID && command <= CMD_LAST_VALID;
}
