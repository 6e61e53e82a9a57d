/*
 * Converts between wide text and UTF-8 one character at a time. Both directions put U+FFFD in
 * place of what is no character, so malformed input does not stop a conversion. The size of
 * wchar_t decides at compile time whether surrogate pairs are joined and split.
 */
#include "platform/Utf8.h"

namespace marlune {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

bool isCharacter(char32_t code)
{
    // Surrogates, U+D800 to U+DFFF, are halves of UTF-16 pairs and no characters by themselves;
    // Unicode ends at U+10FFFF.
    return code < 0xD800 || (code > 0xDFFF && code <= 0x10FFFF);
}

void append(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // U+20AC gives E2 82 AC: the lead byte holds the top 4 bits, each following byte 6 more.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Length of the character that `lead` starts, or 0 when it starts none.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead >> 5) == 0x06)
        return 2;
    if ((lead >> 4) == 0x0E)
        return 3;
    if ((lead >> 3) == 0x1E)
        return 4;
    return 0;
}

void appendWide(std::wstring& out, char32_t code)
{
    if constexpr (sizeof(wchar_t) == 2) {
        if (code >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper and lower ten bits give D83D and DE00.
            code -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (code >> 10));
            out += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(code);
}

} // namespace

std::wstring fromUtf8(std::string_view text)
{
    constexpr char32_t smallest[] = { 0, 0, 0x80, 0x800, 0x10000 }; // below these: an overlong form
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const int length = sequenceLength(static_cast<unsigned char>(text[i]));
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        // The shift keeps the lead byte's payload bits: mask 0x7F for length 1, 0x1F for 2, 0x0F
        // for 3, 0x07 for 4.
        char32_t code = valid ? static_cast<unsigned char>(text[i]) & (0x7F >> (length - 1 + (length > 1))) : 0;
        for (int k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 that two bytes must reach, and is refused.
        valid = valid && code >= smallest[length] && isCharacter(code);
        appendWide(out, valid ? code : replacementCharacter);
        // After a bad sequence only one byte is skipped, so the next is tried afresh: E2 41 gives
        // U+FFFD, then A.
        i += valid ? static_cast<std::size_t>(length) : 1;
    }
    return out;
}

std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = static_cast<char32_t>(text[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            // UTF-16: a high surrogate followed by a low one is one character.
            if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
                const char32_t low = static_cast<char32_t>(text[i + 1]);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
        }
        // A surrogate that was not joined to a partner is replaced here.
        append(out, isCharacter(code) ? code : replacementCharacter);
    }
    return out;
}

} // namespace marlune
