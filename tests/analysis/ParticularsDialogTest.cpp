// "Реквизиты протокола..." on a real project file: a text the operator does not edit goes back
// as the file holds it, whatever its length and blanks; an edited one is saved as typed.
#include "AnalysisFixture.h"

#include "analysis/ParticularsDialog.h"
#include "store/ProtocolParticulars.h"
#include "ui/ScriptedMessages.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString hex(const QString& text) {
    return QStringLiteral("x'%1'").arg(QString::fromLatin1(text.toUtf8().toHex()));
}

TEST_F(AnalysisFixture, ParticularsDialogKeepsWhatTheOperatorDidNotEdit) {
    const QString p = openNewProject();
    store::ProtocolParticulars start;
    start.labName = QStringLiteral("Лаборатория");
    store.setProtocolParticulars(start);
    store.SaveChanges();
    store.CloseProjectDatabase();
    // Longer than the dialog lets the operator type, with blanks around: as another program or
    // an older copy may have written it.
    const QString longText =
        QStringLiteral("  ") + QString(395, QChar(0x416)) + QStringLiteral("   ");
    ASSERT_EQ(longText.size(), 400);
    const QString blanks = QStringLiteral("  RA.RU.21АБ01 ");
    execOn(p,
           QStringLiteral("UPDATE ZOR_PROTOCOL SET CUSTOMER = %1, ACCREDITATION = %2 WHERE ID = 1")
               .arg(hex(longText), hex(blanks)));

    const auto fileHolds = [&](const char* column) {
        const QByteArray sql = QByteArray("SELECT ") + column + " FROM ZOR_PROTOCOL WHERE ID = 1";
        return selectOne(p, sql.constData(), &fb::Statement::getBytes);
    };
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    {
        analysis::ParticularsDialog dialog(store);
        EXPECT_EQ(dialog.CustomerEdit->text(), longText) << "shown whole";
        EXPECT_EQ(dialog.AccreditationEdit->text(), blanks);
        EXPECT_NE(dialog.findChild<QLabel*>(QStringLiteral("CustomerEditLimit")), nullptr)
            << "the limit is said beside the long text";
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(store.ProjectModified()) << "OK alone changes nothing";
    {
        // Shortened, yet still over the limit: refused in Russian, the dialog stays open.
        ui::ScriptedMessages messages;
        analysis::ParticularsDialog dialog(store);
        dialog.CustomerEdit->setText(longText.left(350));
        dialog.accept();
        ASSERT_NE(messages.last(), nullptr);
        EXPECT_EQ(messages.last()->text.toStdString(),
                  QStringLiteral("Реквизит «Заказчик» длиннее %1 знаков.")
                      .arg(store::ParticularsTable::kMaxTextLength)
                      .toStdString());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(store.ProjectModified());
    }
    const QString typed = QStringLiteral("Испытательная лаборатория ООО «Подъём», корп. 2");
    {
        analysis::ParticularsDialog dialog(store);
        dialog.LabNameEdit->setText(typed);
        dialog.accept();
    }
    EXPECT_TRUE(store.ProjectModified());
    store.SaveChanges();
    store.CloseProjectDatabase();
    EXPECT_EQ(fileHolds("CUSTOMER"), longText.toUtf8());
    EXPECT_EQ(fileHolds("ACCREDITATION"), blanks.toUtf8());
    EXPECT_EQ(fileHolds("LAB_NAME"), typed.toUtf8());
}

} // namespace
