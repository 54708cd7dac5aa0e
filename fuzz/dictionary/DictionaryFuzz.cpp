// The dictionary loader on any bytes, header included: nothing is taken
// unless the digest in the header matches the rest (checked here with the
// digest computed afresh), and what is taken holds only valid UTF-8 texts.
// Mutations rarely keep a digest valid; fuzz_dictionary_stamped reaches the
// XML behind it.

#include "dictionary/DictionaryChecksum.h"
#include "fuzz/dictionary/DictionaryFuzzCheck.h"

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <strings.h>

namespace {

bool DigestMatches(const uint8_t* bytes, size_t size)
{
    if (size < CDictionaryChecksum::kHeaderSize)
        return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes + CDictionaryChecksum::kHeaderSize, size - CDictionaryChecksum::kHeaderSize, digest, &length,
                   EVP_md5(), nullptr) != 1 ||
        length * 2 != CDictionaryChecksum::kDigestLength)
        return false;
    static constexpr char kHex[] = "0123456789abcdef";
    char hex[2 * EVP_MAX_MD_SIZE];
    for (unsigned int i = 0; i < length; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 0x0F];
    }
    return strncasecmp(hex, reinterpret_cast<const char*>(bytes) + CDictionaryChecksum::kDigestOffset,
                       CDictionaryChecksum::kDigestLength) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DictionaryFuzz::Prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const bool loaded = DictionaryFuzz::LoadAndCheck(bytes, size);
    if (loaded)
        FUZZ_CHECK(DigestMatches(bytes, size), "nothing is taken whose digest does not match");
    return 0;
}
