#pragma once
#include "PreparedReport.h"
#include "TextMeasure.h"

#include <QStringList>
#include <array>
#include <cstdint>

// Places the certificate's parts on A4 pages in report units: paragraphs, labelled fields, a
// ruled table whose header repeats on each page, signature lines and the sheet numbers.
namespace report {

class CertificateComposer {
public:
    enum Font : uint8_t { Body, BodyBold, Title, Cell, CellBold, Small, FontCount };
    static constexpr int kColumnCount = 7; // п/п, №, date, time, load, verdict, comment
    static constexpr double kMm = kUnitsPerInch / 25.4; // report units to the millimetre
    using RowCells = std::array<QString, kColumnCount>;

    explicit CertificateComposer(PreparedReport& out);
    void title(const QString& text);
    // "Label:" in the left column, the value wrapped beside it; nothing when the value is empty.
    void field(const QString& label, const QString& value);
    void heading(const QString& text);
    void paragraph(Font font, const QString& text, double indent = 0);
    void space(double height) { m_y += height; }
    void beginTable(const QString& unit);
    void tableRow(const RowCells& cells);
    void endTable();
    void signatures(const QStringList& labels);
    // The protocol's name and "Лист N из M" at the foot of every page; called last.
    void footers(const QString& protocol);

private:
    using RowLines = std::array<QStringList, kColumnCount>;
    bool rowPart(const RowLines& lines, std::array<qsizetype, kColumnCount>& used, int capacity,
                 bool continuation);
    void signature(const QString& label);
    double lineHeight(Font f);
    QStringList wrap(Font f, const QString& text, double width);
    void place(Font f, double x, double width, const QString& text, CellAlign align, double top,
               double cellTop, double cellBottom);
    void rule(double x, double y, double length, bool horizontal, double width = 1);
    void newPage();
    void ensure(double height);
    void tableHeader();
    void closeTableSegment();
    double columnLeft(int c) const { return m_columnX[c]; }
    double columnWidth(int c) const { return m_columnX[c + 1] - m_columnX[c]; }

    PreparedReport& m_out;
    TextMeasure m_measure;
    double m_y = 0;
    std::array<double, kColumnCount + 1> m_columnX{};
    RowCells m_headerTexts;
    bool m_inTable = false;
    double m_tableTop = -1; // where the table starts on the current page; -1 when it does not
    double m_headerHeight = 0;
};

} // namespace report
