#pragma once
#include <QByteArray>

namespace platform {

// A Windows-1251 text spelled in 7-bit bytes: the Cyrillic letters, Ё, ё and the number sign
// in Latin letters ("Zh", "Shch", "No"), the hard and soft signs dropped, any other byte above
// 127 as '?'; bytes below 128 stay as they are.
QByteArray latinSpelling(const QByteArray& cp1251);

} // namespace platform
