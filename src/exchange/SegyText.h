#pragma once
// The textual headers of SEG-Y files: 3200-byte records of 40 lines of 80 characters, in EBCDIC
// (code page 037) or ASCII.

#include <string>
#include <vector>

// The EBCDIC code of a printable ASCII character (0x20..0x7E); a blank for any other.
unsigned char EbcdicOf(char c);

// One textual header record of up to 40 lines, each cut or padded to 80 characters, in EBCDIC.
std::vector<unsigned char> EbcdicRecord(const std::vector<std::string>& lines);

// True when the n bytes at text hold the stanza "((SEG: EndText))" that ends the extended
// textual headers, in EBCDIC or ASCII, in any letter case and with any blanks inside it.
bool HoldsEndText(const unsigned char* text, std::size_t n);
