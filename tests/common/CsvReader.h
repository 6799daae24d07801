#pragma once
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

// A CSV reader as spreadsheets read (RFC 4180 with ";"): a field that begins with a quote runs
// to the next lone quote, "" in it being one quote; elsewhere a quote is an ordinary character.
inline std::vector<QStringList> readCsv(const QString& text) {
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, atFieldStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c != '"')
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else
                quoted = false;
            continue;
        }
        if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == ';' || c == '\n') {
            row << field;
            field.clear();
            atFieldStart = true;
            if (c == '\n') {
                rows.push_back(row);
                row.clear();
            }
        } else if (c != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            field += c;
            atFieldStart = false;
        }
    }
    EXPECT_FALSE(quoted) << "a quoted field runs to the end of the file";
    EXPECT_TRUE(row.isEmpty() && field.isEmpty()) << "the last row has no line end";
    return rows;
}
