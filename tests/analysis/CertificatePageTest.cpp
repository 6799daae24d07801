// "Протокол..." and "Реквизиты протокола..." on the page offscreen: the enabling, the
// particulars dialog as a pending change, and one certificate per selected object, each with
// the next number, in the page's unit and period, saved from the preview as a PDF.
#include "AnalysisFixture.h"

#include "analysis/AnalysisPage.h"
#include "analysis/ParticularsDialog.h"
#include "common/PdfText.h"
#include "report/ReportPreviewForm.h"
#include "store/ProtocolParticulars.h"
#include "ui/ScriptedMessages.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

using analysis::AnalysisPage;

// Each test starts from a new project with pulls for A at 12 and 20 and for B at 5, one more
// result for A dated 3 May 2024, and limits of 10 to 15 on A in unit 0. Setting those limits
// leaves the project modified, which is why certificate clicks meet a save question until
// something saves.
class CertificatePageTest : public AnalysisFixture {
public:
    AnalysisPage page;
    QString project;
    void SetUp() override {
        project = openNewProject();
        addPulls({{"A", 12}, {"A", 20}, {"B", 5}});
        ASSERT_TRUE(store.AddResult(result(at(2024, 5, 3, 9, 0, 0), 100, 14, "A")));
        store.setObjectLimits("A", {store::LimitValue{10, 0}, store::LimitValue{15, 0}});
        // The store is bound before the project is set, since setProject starts the refresh that
        // settle then waits out.
        page.bind(&results(), &store);
        page.setProject(project, QString());
        page.resize(900, 600);
        page.show();
        settle();
    }
    void settle() {
        // qWaitFor spins the event loop while polling, so the page's queued refresh can finish; it
        // gives up after its default timeout and the assertion fails.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshPending(); }));
    }
    // Clicks "Протокол..." and hands each preview it opens to `handle`, then closes it.
    int clickCertificate(const std::function<void(report::ReportPreviewForm&)>& handle) {
        // The click runs its message boxes and previews as modal loops and returns only after they
        // close, so the previews are handled from a timer that fires inside those loops.
        int previews = 0, ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // The "seen" property keeps a preview from being handled twice, because the timer can
            // fire again before accept has closed it.
            if (auto* preview = qobject_cast<report::ReportPreviewForm*>(modal);
                preview && !preview->property("seen").toBool()) {
                preview->setProperty("seen", true);
                ++previews;
                handle(*preview);
                preview->accept();
            } else if (modal && ++ticks > 1500) { // 30 s: something else is waiting
                modal->close();
            }
        });
        // Started before the click, since the click does not return while a modal is open.
        timer.start();
        page.CertificateButton->click();
        // The count is of distinct previews accepted, which equals the certificates that reached a
        // preview.
        return previews;
    }
};

TEST_F(CertificatePageTest, ButtonsFollowTheProjectAndTheSelection) {
    EXPECT_TRUE(page.ParticularsButton->isEnabled());
    EXPECT_FALSE(page.CertificateButton->isEnabled()) << "nothing selected";
    // Row 0 of the statistics grid is object A and row 1 is B.
    page.StatisticsGrid->selectRow(0);
    EXPECT_TRUE(page.CertificateButton->isEnabled());
    page.AllRowGrid->selectRow(0);
    // Selecting the "Все" row in the other grid clears the object selection, so no certificate can
    // be issued.
    EXPECT_FALSE(page.CertificateButton->isEnabled()) << "not for \"Все\"";
    page.StatisticsGrid->selectRow(1);
    EXPECT_TRUE(page.CertificateButton->isEnabled());
    // With the project closed, both buttons turn off, including particulars, which needs an open
    // project.
    store.CloseProjectDatabase();
    settle();
    EXPECT_FALSE(page.ParticularsButton->isEnabled());
    EXPECT_FALSE(page.CertificateButton->isEnabled());
}

TEST_F(CertificatePageTest, TheDialogLeavesAPendingChangeAndNeverSetsANumberBack) {
    {
        analysis::ParticularsDialog dialog(store, &page);
        EXPECT_EQ(dialog.NextNumberSpin->value(), 1);
        // The customer is typed with spaces around it and stored trimmed.
        dialog.CustomerEdit->setText(QStringLiteral("  АО \"Стропмаш\" "));
        dialog.ValidUntilEdit->setText(QStringLiteral("14.03.2027"));
        // A number taken while the dialog is open (by a certificate elsewhere) stays taken.
        EXPECT_EQ(store.takeProtocolNumber(), 1);
        dialog.accept();
    }
    EXPECT_EQ(store.protocolParticulars().customer, QStringLiteral("АО \"Стропмаш\""));
    EXPECT_EQ(store.protocolParticulars().verificationValidUntil, QStringLiteral("14.03.2027"));
    EXPECT_EQ(store.protocolParticulars().nextNumber, 2);
    EXPECT_TRUE(store.ProjectModified());
    {
        analysis::ParticularsDialog dialog(store, &page);
        EXPECT_EQ(dialog.CustomerEdit->text(), QStringLiteral("АО \"Стропмаш\""));
        // Raising the number above the highest issued is accepted.
        dialog.NextNumberSpin->setValue(40);
        dialog.accept();
    }
    EXPECT_EQ(store.protocolParticulars().nextNumber, 40);
    {
        // Lowered to a number issued: refused naming the highest, the dialog stays open and
        // nothing of it is taken.
        ui::ScriptedMessages messages;
        analysis::ParticularsDialog dialog(store, &page);
        dialog.CustomerEdit->setText(QStringLiteral("Другой заказчик"));
        // Only 1 has been issued, so 1 is refused; 2 or more would pass.
        dialog.NextNumberSpin->setValue(1);
        dialog.accept();
        ASSERT_NE(messages.last(), nullptr);
        EXPECT_EQ(messages.last()->text, QStringLiteral("Протокол № 1 уже выдан: номер следующего "
                                                        "протокола может быть только больше 1."));
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(store.protocolParticulars().customer, QStringLiteral("АО \"Стропмаш\""));
        EXPECT_EQ(store.protocolParticulars().nextNumber, 40);
    }
    // Cancelling drops the customer and date, but the taken number 2 survives: taking a number is
    // committed apart from pending changes.
    store.CancelChanges();
    EXPECT_EQ(store.protocolParticulars(), [] {
        store::ProtocolParticulars taken;
        taken.nextNumber = 2;
        return taken;
    }());
}

TEST_F(CertificatePageTest, EachSelectedObjectGetsTheNextNumberInThePagesUnitAndPeriod) {
    // The page is switched to newtons, yet A's limits are in kgf, so A's certificate is stated in
    // kgf with a note.
    store.SetLoadUnit(1);
    settle();
    page.StatisticsGrid->selectAll();
    ui::ScriptedMessages messages;
    // Several certificates are issued only when the operator agrees: "Нет" takes no number.
    messages.answer(QMessageBox::No);
    EXPECT_EQ(clickCertificate([](report::ReportPreviewForm&) {}), 0);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(
        messages.shown[0].text,
        QStringLiteral("Выдать протоколы испытаний выбранных объектов (2)? Каждый протокол получит "
                       "следующий номер, даже если его не напечатать."));
    EXPECT_EQ(store.protocolParticulars().nextNumber, 1);
    messages.answer(QMessageBox::Yes);
    // The two answers are used in order: agreeing to two certificates, then agreeing to save.
    messages.answer(QMessageBox::Yes); // the pending results and limits are saved first
    QStringList titles;
    int saved = 0;
    ASSERT_EQ(clickCertificate([&](report::ReportPreviewForm& preview) {
                  titles << preview.windowTitle();
                  // The path is given without an extension; the PDF is read back as c1.pdf and
                  // c2.pdf.
                  preview.saveTo(path(QStringLiteral("c%1").arg(++saved)),
                                 report::ReportPreviewForm::FileType::Pdf);
              }),
              2);
    EXPECT_EQ(titles, QStringList({QStringLiteral("Протокол испытаний № 1 — A"),
                                   QStringLiteral("Протокол испытаний № 2 — B")}));
    const QString a = pdfText(path(QStringLiteral("c1.pdf")));
    for (const char* line :
         {"Протокол испытаний № 1", "Файл проекта: p.fdb", "Объект испытаний: A",
          "Период испытаний: с 01.05.2024 по 03.05.2024",
          "Примечание: усилие указано в кгс, в единицах пределов усилия объекта",
          "п/п № Дата Время Усилие, кгс Оценка", "Заключение: не годен", "Лист 1 из 1"})
        EXPECT_TRUE(a.contains(QString::fromUtf8(line))) << line << "\n" << a.toStdString();
    EXPECT_TRUE(
        pdfText(path(QStringLiteral("c2.pdf"))).contains(QStringLiteral("Объект испытаний: B")));
    // Two certificates took numbers 1 and 2.
    EXPECT_EQ(store.protocolParticulars().nextNumber, 3);

    // With a period set, only its results: A has one in it (B, with none, leaves the table).
    page.FromDateEdit->setDate({2024, 5, 2});
    settle();
    messages.clear();
    titles.clear();
    EXPECT_EQ(clickCertificate([&](report::ReportPreviewForm& preview) {
                  titles << preview.windowTitle();
                  preview.saveTo(path(QStringLiteral("period")),
                                 report::ReportPreviewForm::FileType::Pdf);
              }),
              1);
    EXPECT_EQ(titles, QStringList({QStringLiteral("Протокол испытаний № 3 — A")}));
    const QString inPeriod = pdfText(path(QStringLiteral("period.pdf")));
    EXPECT_TRUE(inPeriod.contains(QStringLiteral("Период испытаний: 03.05.2024")));
    EXPECT_TRUE(inPeriod.contains(QStringLiteral("Количество результатов: 1")));
    EXPECT_TRUE(inPeriod.contains(QStringLiteral("Заключение: годен")));
    EXPECT_EQ(store.protocolParticulars().nextNumber, 4);
    // No box appears: the changes were saved by the earlier click, and one selected object needs
    // no confirmation.
    EXPECT_TRUE(messages.shown.empty());
}

// A number the file cannot keep issues nothing: the box says why, and no preview opens.
TEST_F(CertificatePageTest, ANumberThatCannotBeCommittedIsABox) {
    // Nothing is pending after saving, so the click goes straight to taking a number.
    store.SaveChanges();
    page.StatisticsGrid->selectRow(0);
    const QString copy = path(QStringLiteral("copy.fdb"));
    ASSERT_TRUE(QFile::copy(project, copy));
    ASSERT_TRUE(QFile::remove(project));
    // The project file is replaced by a copy under the open store, so the number cannot be
    // committed to it.
    ASSERT_TRUE(QFile::rename(copy, project));
    ui::ScriptedMessages messages;
    EXPECT_EQ(clickCertificate([](report::ReportPreviewForm&) {}), 0);
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("Протокол не выдан")))
        << messages.last()->text.toStdString();
}

// A certificate states what the file holds: with changes pending, "Протокол..." asks to save
// first; only "Да" saves and issues, anything else issues nothing and takes no number.
TEST_F(CertificatePageTest, PendingChangesAreSavedBeforeACertificateOrNothingIsIssued) {
    page.StatisticsGrid->selectRow(0);
    // Both "Нет" and "Отмена" must leave the project modified and take no number.
    for (const auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
        ui::ScriptedMessages messages;
        messages.answer(answer);
        EXPECT_EQ(clickCertificate([](report::ReportPreviewForm&) {}), 0);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text,
                  QStringLiteral("В проекте есть несохранённые изменения. Протокол выдаётся только "
                                 "по сохранённым данным.\rСохранить изменения и выдать протокол?"));
        EXPECT_TRUE(store.ProjectModified());
        // A second data module reads the file itself, so the check sees what is committed, not the
        // first store's pending state.
        TMainDataModule other;
        ASSERT_TRUE(other.OpenProjectDatabase(project));
        EXPECT_EQ(other.protocolParticulars().nextNumber, 1) << "no number was taken";
        other.CloseProjectDatabase();
    }
    ui::ScriptedMessages messages;
    messages.answer(QMessageBox::Yes);
    QStringList titles;
    EXPECT_EQ(clickCertificate([&](report::ReportPreviewForm& p) { titles << p.windowTitle(); }),
              1);
    EXPECT_EQ(titles, QStringList({QStringLiteral("Протокол испытаний № 1 — A")}));
    // "Да" saved the pending changes, so the project is no longer modified.
    EXPECT_FALSE(store.ProjectModified());
    store.CloseProjectDatabase();
    // Reopening shows the limits were written to the file before the certificate was issued.
    ASSERT_TRUE(store.OpenProjectDatabase(project));
    EXPECT_EQ(store.objectLimits("A").upper, (store::LimitValue{15, 0})) << "saved, then issued";
}

} // namespace
