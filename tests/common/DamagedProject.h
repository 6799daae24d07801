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

// Changes one byte of the project `file` (page size 4096); false when it has no pointer page.
inline bool damageProject(const QString& file, Damage damage) {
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
