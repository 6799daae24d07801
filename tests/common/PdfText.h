#pragma once
// A PDF's text as a reader sees it: pdftotext's layout, with runs of blanks made one.
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000)) << "pdftotext did not end";
    EXPECT_EQ(p.exitCode(), 0) << "pdftotext: " << p.readAllStandardError().toStdString();
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
    return text.replace(blanks, QStringLiteral(" "));
}

// Whether every line stands in `text`, each after the one before.
template <class Lines>
::testing::AssertionResult linesInOrder(const QString& text, const Lines& lines) {
    qsizetype at = 0;
    for (const char* line : lines) {
        const qsizetype found = text.indexOf(QString::fromUtf8(line), at);
        if (found < 0)
            return ::testing::AssertionFailure() << "missing, or out of order: " << line << "\n"
                                                 << text.toStdString();
        at = found;
    }
    return ::testing::AssertionSuccess();
}
