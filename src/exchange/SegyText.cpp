/*
 * Converts SEG-Y textual header text between ASCII and EBCDIC through one table of the printable
 * characters. EbcdicOf encodes a single character, and EbcdicRecord uses it to build a 3200-byte
 * record of 40 rows of 80. HoldsEndText searches for the end stanza by decoding the bytes both
 * ways through Upper, which inverts the table by search.
 */
#include "exchange/SegyText.h"

#include <cctype>

namespace {

// ASCII to EBCDIC (code page 037) for the printable characters 0x20..0x7E.
const unsigned char Ebcdic[95] = {
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1,
};

// The text as ASCII letters in upper case: EBCDIC bytes are mapped back first.
std::string Upper(const unsigned char* text, std::size_t n, bool ebcdic)
{
    std::string out(n, ' ');
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = text[i];
        if (ebcdic) {
            char ascii = ' ';
            // Inverts the table by linear search, since entry k encodes the character 0x20 + k; a
            // byte found nowhere in it becomes a blank.
            for (int k = 0; k < 95; ++k)
                if (Ebcdic[k] == c) {
                    ascii = static_cast<char>(0x20 + k);
                    break;
                }
            c = static_cast<unsigned char>(ascii);
        }
        // Upper case makes the stanza match in any letter case; the cast keeps bytes above 0x7F
        // valid for toupper.
        out[i] = static_cast<char>(std::toupper(c));
    }
    return out;
}

} // namespace

unsigned char EbcdicOf(char c)
{
    const auto u = static_cast<unsigned char>(c);
    // Tabs, control bytes and bytes above 0x7E all encode as the blank, Ebcdic[0].
    return u >= 0x20 && u <= 0x7E ? Ebcdic[u - 0x20] : Ebcdic[0];
}

std::vector<unsigned char> EbcdicRecord(const std::vector<std::string>& lines)
{
    // Prefilled with blanks so short lines and absent rows are padded; character c of row r lands
    // at r * 80 + c, e.g. row 2, column 5 at 165.
    std::vector<unsigned char> out(3200, Ebcdic[0]);
    for (std::size_t row = 0; row < lines.size() && row < 40; ++row) {
        const std::string& text = lines[row];
        for (std::size_t c = 0; c < text.size() && c < 80; ++c)
            out[row * 80 + c] = EbcdicOf(text[c]);
    }
    return out;
}

bool HoldsEndText(const unsigned char* text, std::size_t n)
{
    // Writers differ in the blanks inside the stanza ("((  seg: endTEXt  ))"): they are dropped
    // before the comparison.
    for (bool ebcdic : {false, true}) {
        // The ASCII reading is tried first, then the EBCDIC one, and a match in either is enough.
        std::string letters = Upper(text, n, ebcdic);
        std::erase_if(letters, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (letters.find("((SEG:ENDTEXT))") != std::string::npos)
            return true;
    }
    return false;
}
