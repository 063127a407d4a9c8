/*
 * Runs arbitrary bytes through the text clean-up and the language code splitter. Cleaned text must
 * pass the UTF-8 check, hold no stray blanks or control breaks where the checks look, and stay the
 * same when cleaned again.
 */
#include <cstdint>
#include <string>

#include "core/ocr.h"
#include "fuzz_check.h"

using namespace veltrox;

// Whether `text` is well-formed UTF-8 (what the clean-up must always give back).
static bool valid_utf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xE2 >> 4 is 0xE, so 3 bytes. A continuation byte, or
        // 0xF8 and above, gives 0 and is refused.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        // Tested before the loop below, which would otherwise read past the end on a cut-off
        // sequence.
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += length;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string out(reinterpret_cast<const char*>(data), size);

    const std::string text = clean_recognized_text(out);
    FUZZ_CHECK(valid_utf8(text));
    FUZZ_CHECK(text.find('\r') == std::string::npos && text.find('\f') == std::string::npos);
    FUZZ_CHECK(text.empty() || (text.front() != ' ' && text.front() != '\n' && text.back() != ' ' &&
                                text.back() != '\n' && text.back() != '\t'));
    FUZZ_CHECK(text.find(" \n") == std::string::npos && text.find("\t\n") == std::string::npos);
    FUZZ_CHECK(clean_recognized_text(text) == text);

    for (const std::string& code : split_language_codes(out)) {
        FUZZ_CHECK(!code.empty());
        FUZZ_CHECK(code.find_first_of("+, \t\n\r\f\v") == std::string::npos);
    }
    return 0;
}
