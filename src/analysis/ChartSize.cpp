/*
 * Reads a chart size typed as WIDTHxHEIGHT and words the message for text it rejects.
 */
#include "analysis/ChartSize.h"

#include <QRegularExpression>

namespace analysis {

std::optional<QSize> parseChartSize(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
    const QRegularExpressionMatch m = form.match(text);
    // Text that does not match gives an empty QSize, whose negative width fails the bounds below,
    // so one test rejects both malformed and out-of-range sizes.
    const QSize s = m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
    if (s.width() < 200 || s.height() < 150 || s.width() > 8000 || s.height() > 8000)
        return std::nullopt;
    return s;
}

QString badChartSizeText(const QString& text) {
    return QStringLiteral("Неверный размер \"%1\": нужно ШИРИНАxВЫСОТА от 200x150 до 8000x8000, "
                          "например 1200x800")
        .arg(text);
}

} // namespace analysis
