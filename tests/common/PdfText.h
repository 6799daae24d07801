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
