/*
 * Spells Windows-1251 bytes as 7-bit text one byte at a time: bytes from 0xC0 up index the table
 * of Latin spellings, three single bytes get spellings of their own, other high bytes become '?',
 * and ASCII passes through unchanged.
 */
#include "Transliteration.h"

namespace platform {

namespace {
// Latin spellings of the Cyrillic letters of the code page (0xC0..0xFF).
const char* const kLatin[64] = {
    "A", "B", "V", "G", "D", "E",  "Zh", "Z",  "I",  "Y",    "K", "L", "M", "N", "O",  "P",
    "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "",  "Y", "",  "E", "Yu", "Ya",
    "a", "b", "v", "g", "d", "e",  "zh", "z",  "i",  "y",    "k", "l", "m", "n", "o",  "p",
    "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "",  "y", "",  "e", "yu", "ya"};
} // namespace

QByteArray latinSpelling(const QByteArray& cp1251) {
    QByteArray out;
    // The input size is only a first guess: "Shch" adds three bytes and a dropped sign removes
    // one.
    out.reserve(cp1251.size());
    for (char ch : cp1251) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0xC0)
            out += kLatin[c - 0xC0];
        else if (c == 0xA8)
            out += "Yo";
        else if (c == 0xB8)
            out += "yo";
        else if (c == 0xB9) // the number sign
            out += "No";
        else if (c >= 0x80)
            out += '?';
        else
            out += ch;
    }
    return out;
}

} // namespace platform
