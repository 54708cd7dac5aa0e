// The dictionary loader on any document behind a valid header: the input is
// the part after the header, and the digest of it is stamped into the header
// the way the build stamps the dictionary, so that every input reaches the
// XML parser. A document is refused whole or yields only valid UTF-8 texts,
// and no document expands (a document type declaration with entities is
// refused before anything in it is expanded).

#include "dictionary/DictionaryChecksum.h"
#include "fuzz/dictionary/DictionaryFuzzCheck.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr char kPrefix[] = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!--";

std::string Stamped(const uint8_t* body, size_t size)
{
    std::string digest = CDictionaryChecksum::Md5Hex(body, size);
    FUZZ_CHECK(digest.size() == CDictionaryChecksum::kDigestLength, "the digest is computed");
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return std::toupper(c); });
    std::string data = kPrefix + digest + "-->\n";
    FUZZ_CHECK(data.size() == CDictionaryChecksum::kHeaderSize, "the header has its fixed size");
    data.append(reinterpret_cast<const char*>(body), size);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DictionaryFuzz::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string data = Stamped(bytes, size);
    DictionaryFuzz::LoadAndCheck(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return 0;
}
