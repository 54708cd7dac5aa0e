#pragma once
// What both dictionary targets check of one load: a document is either
// refused whole (no key, no language) or every key, language and text it
// yields is valid UTF-8, and what it yields is no larger than a few times the
// document (nothing expands: no entity, no default attribute, no file read).

#include "dictionary/Dictionary.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

namespace DictionaryFuzz {

// The XML toolkit stays initialised between inputs (each dictionary
// initialises and terminates it in turn), and the diagnostics of refused
// documents stay out of the fuzzer's output.
inline void Prepare()
{
    static CDictionary keepsTheToolkit;
    std::cout.rdbuf(nullptr);
    std::cerr.rdbuf(nullptr);
}

// Loads the bytes into a new dictionary and checks what it yields; true when
// the dictionary took them.
inline bool LoadAndCheck(const unsigned char* data, std::size_t size)
{
    CDictionary dictionary;
    const bool loaded = dictionary.Load(data, size);
    if (!loaded) {
        FUZZ_CHECK(dictionary.GetTagCount() == 0, "a refused document yields no key");
        FUZZ_CHECK(dictionary.GetLanguages().empty(), "a refused document yields no language");
        return false;
    }

    std::size_t yielded = 0;
    for (const std::string& language : dictionary.GetLanguages()) {
        FUZZ_CHECK(Utf8::IsValid(language), "a language is valid UTF-8");
        yielded += language.size();
    }
    const std::vector<std::string> keys = dictionary.GetKeys();
    FUZZ_CHECK(keys.size() == dictionary.GetTagCount(), "every key is listed");
    for (const std::string& key : keys) {
        FUZZ_CHECK(Utf8::IsValid(key), "a key is valid UTF-8");
        yielded += key.size();
    }
    for (const std::string& language : dictionary.GetLanguages()) {
        FUZZ_CHECK(dictionary.SetLanguage(language), "every language listed can be chosen");
        for (const std::string& key : keys) {
            const std::string text = dictionary.Translate(key);
            FUZZ_CHECK(Utf8::IsValid(text), "a text is valid UTF-8");
            if (text != CDictionary::kMissingText)
                yielded += text.size();
        }
    }
    FUZZ_CHECK(yielded <= 4 * size + 64, "a document yields no more than a few times its own size");
    return true;
}

}  // namespace DictionaryFuzz
