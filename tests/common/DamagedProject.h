#pragma once
// Project files with one byte changed, as a bad disk or a broken copy leaves them. Made from a
// fresh project at test time: the byte's place is found by the page's type, not hard-coded.
#include <QFile>
#include <QString>

enum class Damage {
    // The relation number of the first pointer page: the engine's attach then sleeps for good,
    // deaf to SIGINT and SIGTERM.
    HangsTheEngine,
    // The first data page number on that pointer page: the engine answers "wrong page type".
    WrongPageType,
};

// Whose pointer page the byte is on: the engine's own first table (read by every attach), or
// the results' table (read only when the results are).
enum class DamagedTable { System, Results };

// Changes one byte of the project `file` (page size 4096); false when it has no pointer page.
inline bool damageProject(const QString& file, Damage damage,
                          DamagedTable table = DamagedTable::System) {
    constexpr qint64 kPage = 4096;
    constexpr char kPointerPage = 4; // the page header's first byte is the page's type
    QFile f(file);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    for (qint64 page = 1; page * kPage < f.size(); ++page) {
        f.seek(page * kPage);
        char type = 0;
        if (!f.getChar(&type) || type != kPointerPage)
            continue;
        // The relation number, two bytes at offset 26; the project's own tables are 128 and up.
        f.seek(page * kPage + 26);
        const QByteArray relation = f.read(2);
        const int number = relation.size() == 2 ? static_cast<unsigned char>(relation[0]) |
                                                      static_cast<unsigned char>(relation[1]) << 8
                                                : 0;
        if ((table == DamagedTable::Results) != (number >= 128))
            continue;
        // After the 16-byte page header: sequence, next page, count, relation (offset 26), two
        // space figures, then the data page numbers (offset 32).
        const qint64 at = page * kPage + (damage == Damage::HangsTheEngine ? 26 : 32);
        f.seek(at);
        char byte = 0;
        if (!f.getChar(&byte))
            return false;
        f.seek(at);
        return f.putChar(static_cast<char>(byte ^ 1));
    }
    return false;
}
