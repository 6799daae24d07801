/*
 * Lays a test certificate out as pages and writes it as a PDF. layoutCertificate drives a
 * CertificateComposer in a fixed order (title, particulars, result table, excluded results,
 * totals, conclusion, signatures, footers) into a PreparedReport, and writeCertificatePdf passes
 * that report to writePdf. Loads, limits and dates arrive as ready texts in CertificateInput. Only
 * the counts and the conclusion are worked out here, from each row's excluded and passed flags.
 */
#include "Certificate.h"

#include "CertificateComposer.h"
#include "CsvExport.h"
#include "PdfWriter.h"
#include "ReportLog.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"

namespace report {

// Either limit text with anything but blanks counts as a limit; this decides the conclusion and
// the Годен and Не годен totals.
bool hasLimits(const CertificateInput& input) {
    return !input.lowerLimit.trimmed().isEmpty() || !input.upperLimit.trimmed().isEmpty();
}

QString certificateConclusion(const CertificateInput& input) {
    if (!hasLimits(input))
        return {};
    // Excluded rows are skipped, so the rows {passed, excluded and failed} conclude "годен", while
    // one counted row that did not pass makes it "не годен".
    bool any = false, all = true;
    for (const CertificateRow& r : input.rows)
        if (!r.excluded) {
            any = true;
            all = all && r.passed;
        }
    // Nothing counted proves nothing either way.
    if (!any)
        return QStringLiteral("Заключение не выносится: нет учтённых результатов");
    return all ? QStringLiteral("Заключение: годен") : QStringLiteral("Заключение: не годен");
}

namespace {

// Parts are trimmed and blank ones dropped, so no separator doubles or dangles: {"", "x"} gives
// "x".
QString joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(separator);
}

QString periodText(const CertificateInput& in) {
    const QString from = in.periodFrom.trimmed(), to = in.periodTo.trimmed();
    // With one date missing, or both equal, the single date (or nothing) is shown; two distinct
    // dates become a range.
    if (from.isEmpty() || to.isEmpty() || from == to)
        return from.isEmpty() ? to : from;
    return QStringLiteral("с %1 по %2").arg(from, to);
}

QString limitsText(const CertificateInput& in) {
    const QString lower = in.lowerLimit.trimmed(), upper = in.upperLimit.trimmed();
    // Both bounds give a range, one bound gives "не менее" or "не более", and none gives an empty
    // text.
    if (!lower.isEmpty() && !upper.isEmpty())
        return QStringLiteral("от %1 до %2").arg(lower, upper);
    if (!lower.isEmpty())
        return QStringLiteral("не менее ") + lower;
    return upper.isEmpty() ? QString() : QStringLiteral("не более ") + upper;
}

QString instrumentText(const CertificateInput& in) {
    const QString serial = in.particulars.instrumentSerial.trimmed();
    return joined(
        {in.instrumentModel, serial.isEmpty() ? QString() : QStringLiteral("зав. № ") + serial},
        QStringLiteral(", "));
}

QString verificationText(const CertificateParticulars& p) {
    const QString number = p.verificationNumber.trimmed(),
                  until = p.verificationValidUntil.trimmed();
    return joined({number.isEmpty() ? QString() : QStringLiteral("№ ") + number,
                   until.isEmpty() ? QString() : QStringLiteral("действительно до ") + until},
                  QStringLiteral(", "));
}

QString withUnit(const QString& load, const QString& unit) {
    // A blank load gives an empty text rather than a unit on its own.
    return load.trimmed().isEmpty() ? QString() : load.trimmed() + QLatin1Char(' ') + unit;
}

void particulars(CertificateComposer& c, const CertificateInput& in) {
    const CertificateParticulars& p = in.particulars;
    c.field(QStringLiteral("Испытательная лаборатория"), p.labName);
    c.field(QStringLiteral("Аттестат аккредитации"), p.accreditation);
    c.field(QStringLiteral("Заказчик"), p.customer);
    c.field(QStringLiteral("Методика испытаний"), p.method);
    c.field(QStringLiteral("Файл проекта"), in.projectFileName);
    c.field(QStringLiteral("Дата выдачи"), in.issueDate);
    c.field(QStringLiteral("Описание"), in.description);
    c.field(QStringLiteral("Объект испытаний"), in.objectName);
    c.field(QStringLiteral("Период испытаний"), periodText(in));
    c.field(QStringLiteral("Средство измерений"), instrumentText(in));
    c.field(QStringLiteral("Свидетельство о поверке"), verificationText(p));
    c.field(QStringLiteral("Наибольший предел измерений"), in.ratedLoads);
    c.field(QStringLiteral("Пределы усилия"), limitsText(in));
    c.field(QStringLiteral("Примечание"), in.unitNote);
}

void resultTable(CertificateComposer& c, const CertificateInput& in) {
    c.heading(QStringLiteral("Результаты испытаний"));
    c.beginTable(in.unit);
    // Only counted rows are numbered, so excluded ones leave no gap; the row's own number goes in
    // the next column.
    int number = 0;
    for (const CertificateRow& r : in.rows)
        if (!r.excluded)
            c.tableRow({QString::number(++number), r.number, r.date, r.time, r.load.trimmed(),
                        r.verdict, r.comment});
    c.endTable();
    bool anyExcluded = false;
    for (const CertificateRow& r : in.rows) {
        if (!r.excluded)
            continue;
        // The heading appears once, before the first excluded row, and not at all when no row is
        // excluded.
        if (!anyExcluded) {
            c.space(4);
            c.heading(QStringLiteral("Не учтены при оценке (отмечены \"Не учитывать\"):"));
            anyExcluded = true;
        }
        const QString what =
            joined({r.number.isEmpty() ? QString() : QStringLiteral("№ ") + r.number, r.date,
                    r.time, withUnit(r.load, in.unit)},
                   QStringLiteral(" "));
        const QString comment = r.comment.trimmed();
        // Each excluded row becomes one paragraph: number, date, time and load with its unit, then
        // the comment after a dash.
        c.paragraph(CertificateComposer::Body,
                    comment.isEmpty() ? what : what + QStringLiteral(" — ") + comment,
                    5 * CertificateComposer::kMm);
    }
}

void summary(CertificateComposer& c, const CertificateInput& in) {
    int64_t counted = 0, passed = 0, excluded = 0;
    for (const CertificateRow& r : in.rows) {
        if (r.excluded) {
            ++excluded;
            continue;
        }
        ++counted;
        // Adds the flag as 0 or 1; Не годен below is counted minus passed, so any counted row that
        // did not pass is counted as failed.
        passed += r.passed;
    }
    c.heading(QStringLiteral("Итоги"));
    c.field(QStringLiteral("Количество результатов"), QString::number(counted));
    if (hasLimits(in)) {
        c.field(QStringLiteral("Годен"), QString::number(passed));
        c.field(QStringLiteral("Не годен"), QString::number(counted - passed));
    }
    // Shown only when some row was excluded.
    if (excluded > 0)
        c.field(QStringLiteral("Не учтено"), QString::number(excluded));
    c.field(QStringLiteral("Наименьшее усилие"), withUnit(in.lowest, in.unit));
    c.field(QStringLiteral("Наибольшее усилие"), withUnit(in.highest, in.unit));
    c.field(QStringLiteral("Среднее усилие"), withUnit(in.mean, in.unit));
}

} // namespace

PreparedReport layoutCertificate(const CertificateInput& in) {
    // Times the layout for the debug line at the end.
    const LogTimer t;
    PreparedReport out;
    out.started = QDateTime::currentDateTime();
    CertificateComposer c(out);
    const QString number = in.particulars.protocolNumber.trimmed();
    const QString name = number.isEmpty() ? QStringLiteral("Протокол испытаний")
                                          : QStringLiteral("Протокол испытаний № ") + number;
    out.title = name;
    c.title(name);
    particulars(c, in);
    c.space(10);
    resultTable(c, in);
    c.space(10);
    summary(c, in);
    const QString conclusion = certificateConclusion(in);
    if (!conclusion.isEmpty()) {
        c.space(6);
        c.paragraph(CertificateComposer::BodyBold, conclusion);
    }
    c.space(10);
    c.signatures({QStringLiteral("Испытание провёл"), QStringLiteral("Проверил")});
    // Footers are added last, once the rest of the content is in place.
    c.footers(name);
    qCDebug(lcReport) << "certificate laid out:" << out.pages.size() << "pages of" << in.rows.size()
                      << "results in" << t.ms() << "ms";
    return out;
}

void writeCertificatePdf(const CertificateInput& input, const QString& fileName) {
    // The layout runs outside the try, so only writing failures are reworded.
    const PreparedReport pages = layoutCertificate(input);
    try {
        writePdf(pages, fileName);
    } catch (const zor::Error& e) {
        // The measurement report keeps its own wording of this failure; the certificate
        // speaks Russian like the rest of the program, with the same reason.
        const QString prefix = cannotCreateFile(fileName, QString()).text();
        const QString reason = e.text().startsWith(prefix) ? e.text().mid(prefix.size()) : e.text();
        platform::throwNotWritten(fileName, reason);
    }
}

} // namespace report
