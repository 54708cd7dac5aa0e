#pragma once
// How the dialogue targets read their input and call a dialogue operation.
//
// Input: the number of operations (at most kMaxOperations), one byte per
// operation, then the records the line serves (FuzzTelLine.h).

#include "fuzz/FuzzCheck.h"
#include "messages/TelHandlerMsg.h"
#include "protocols/ProtCom.h"
#include "tests/support/FakeTickSource.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace DialogueRun {

constexpr size_t kMaxOperations = 16;
// The clock moves this much after every busy call, as when the manager calls
// again a pass later.
constexpr uint32_t kPassMs = 10;
// The longest command (a P100 hang-up: 1 s wait, 2 s pause after it) takes
// 300 passes; every other busy call takes a record or its one "pending".
constexpr size_t kCommandPasses = 400;

// Calls step until it returns a final (non-zero) result. The line serves
// each record of the input at most twice and then ends every request, so a
// dialogue that is still busy after that many calls does not end.
template <typename Step>
int16_t ToResult(Step step, FakeTickSource& clock, size_t inputSize)
{
    const size_t maxCalls = 2 * inputSize + kCommandPasses;
    for (size_t i = 0; i < maxCalls; ++i) {
        if (const int16_t result = step())
            return result;
        clock.Advance(kPassMs);
    }
    FUZZ_CHECK(false, "the dialogue ends");
    return 0;
}

// An input cut into its operations and the records the line serves.
struct Input {
    const uint8_t* operations = nullptr;
    size_t count = 0;
    const uint8_t* records = nullptr;
    size_t recordsSize = 0;
};

inline Input Split(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return {};
    const size_t count = std::min({static_cast<size_t>(bytes[0]), kMaxOperations, size - 1});
    return {bytes + 1, count, bytes + 1 + count, size - 1 - count};
}

// Runs a reception (ReceiveMsg) to its result; out gets what it handed on.
// Nothing is handed on by a step that is still busy.
template <typename Prot>
int16_t Receive(Prot& prot, FakeTickSource& clock, size_t inputSize, std::unique_ptr<CTelHandlerMsg>& out)
{
    return ToResult(
        [&] {
            std::unique_ptr<CTelHandlerMsg> step;
            const int16_t result = prot.ReceiveMsg(step);
            FUZZ_CHECK(result != PROTCOM_RMRET_BUSY || !step, "nothing handed on by a busy step");
            out = std::move(step);
            return result;
        },
        clock, inputSize);
}

}  // namespace DialogueRun
