// zor-tool certificate as a script runs it: the PDF read back with pdftotext, and the protocol
// numbers it takes from the project.
#include "AnalysisFixture.h"
#include "common/PdfText.h"
#include "common/ZorToolRun.h"

#include "platform/Cp1251.h"
#include "store/ProtocolParticulars.h"

#include <QDir>
#include <QFile>

namespace {

const QString kSling = QStringLiteral("Стропа СТ-1");

class ZorToolCertificateTest : public AnalysisFixture {
public:
    QString project;
    void SetUp() override {
        project = openNewProject();
        const QByteArray sling = platform::toCp1251(kSling);
        // 12 and 14 pass, 20 fails, 15 (equal to the upper limit) passes.
        addPulls({{sling, 12}, {"Beam", 5}, {sling, 20}, {sling, 14}, {sling, 15}});
        results().setFieldValue(store::MSR_COMMENT,
                                platform::toCp1251(QStringLiteral("захват проверен")));
        store.PostEdits();
        store.setObjectLimits(sling, {store::LimitValue{10, 0}, store::LimitValue{15, 0}});
        store::ParticularTexts p;
        p.labName = QStringLiteral("Испытательная лаборатория ООО «Подъём»");
        p.customer = QStringLiteral("АО \"Стропмаш\"");
        p.method = QStringLiteral("ГОСТ 25573-82");
        p.instrumentSerial = QStringLiteral("000123");
        store.setProtocolParticulars(p);
        store.setNextProtocolNumber(17);
        store.SaveChanges();
        store.CloseProjectDatabase();
    }
    // The protocol number the project will give next.
    int nextNumber() {
        EXPECT_TRUE(store.OpenProjectDatabase(project));
        const int next = store.protocolParticulars().nextNumber;
        store.CloseProjectDatabase();
        return next;
    }
};

TEST_F(ZorToolCertificateTest, WritesTheCertificateWithTheNextNumber) {
    const QString pdf = path(QStringLiteral("протокол.pdf"));
    ToolRun r = runZorTool({"certificate", project, pdf, "--object", kSling});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    const QString text = pdfText(pdf);
    const char* const expected[] = {
        "Протокол испытаний № 17",
        "Испытательная лаборатория: Испытательная лаборатория ООО «Подъём»",
        "Заказчик: АО \"Стропмаш\"",
        "Методика испытаний: ГОСТ 25573-82",
        "Файл проекта: p.fdb",
        "Объект испытаний: Стропа СТ-1",
        "Период испытаний: 01.05.2024",
        "Средство измерений: ZOR-1.0, зав. № 000123",
        "Пределы усилия: от 10 кгс до 15 кгс",
        "п/п № Дата Время Усилие, кгс Оценка Комментарий",
        "1 0 01.05.2024 10:00:00 12.000 Годен",
        "2 2 01.05.2024 10:02:00 20.000 Не годен",
        "3 3 01.05.2024 10:03:00 14.000 Годен",
        "4 4 01.05.2024 10:04:00 15.000 Годен захват проверен",
        "Количество результатов: 4",
        "Заключение: не годен",
        "Испытание провёл: ____",
        "Проверил: ____",
        "Лист 1 из 1",
    };
    ASSERT_TRUE(linesInOrder(text, expected));
    EXPECT_FALSE(text.contains(QStringLiteral("Beam")));
    EXPECT_EQ(nextNumber(), 18);

    // Asked in newtons within a period: the next number; the object's limits are in kgf, so its
    // table stays in kgf (as the verdicts were decided) and says why.
    r = runZorTool({"certificate", project, pdf, "--object", kSling, "--unit", "1", "--from",
                    "01.05.2024", "--to", "2024-05-01"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString newtons = pdfText(pdf);
    EXPECT_TRUE(newtons.contains(QStringLiteral("Протокол испытаний № 18")));
    const char* const stated[] = {
        "Пределы усилия: от 10 кгс до 15 кгс",
        "Примечание: усилие указано в кгс, в единицах пределов усилия объекта",
        "п/п № Дата Время Усилие, кгс Оценка",
        "4 4 01.05.2024 10:04:00 15.000 Годен",
        "Наибольшее усилие: 20.000 кгс",
    };
    EXPECT_TRUE(linesInOrder(newtons, stated));
    EXPECT_EQ(nextNumber(), 19);
}

// Nothing issued, nothing written and no number taken: an unknown object, an object without
// results in the period, a target no file can be made under.
TEST_F(ZorToolCertificateTest, FailuresExitOneAndNoNumberIsGivenTwice) {
    const QString pdf = path(QStringLiteral("c.pdf"));
    struct Case {
        QStringList args;
        const char* message;
        int nextAfter;
    };
    const Case cases[] = {
        {{"--object", "Стропа"}, "Объекта \"Стропа\" нет в проекте", 17},
        {{"--object", kSling, "--from", "02.05.2024"},
         "У объекта \"Стропа СТ-1\" нет результатов за выбранный период",
         17},
    };
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(QStringList{"certificate", project, pdf} + c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.message))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(nextNumber(), c.nextAfter);
    }
    // A missing folder and a folder are refused before a number is taken; nothing is left.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("папка.pdf")));
    for (const QString& target : {QString(), path(QStringLiteral("нет/c.pdf")), path("папка.pdf"),
                                  dir.path() + QStringLiteral("/")}) {
        const ToolRun r = runZorTool({"certificate", project, target, "--object", kSling});
        EXPECT_EQ(r.exitCode, 1) << target.toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось записать файл \"%1\"").arg(target)))
            << r.err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList({"p.fdb", "папка.pdf"}));
        EXPECT_EQ(nextNumber(), 17);
    }
    // A write that fails after the number was committed leaves a gap, never a repeat.
    ToolRun r = runZorTool({"certificate", project, "/dev/full", "--object", kSling});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось записать файл \"/dev/full\": На "
                                                "устройстве не осталось свободного места")))
        << r.err.toStdString();
    r = runZorTool({"certificate", project, pdf, "--object", kSling});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Протокол испытаний № 18")));
    // The project itself as the target is refused before a number is taken.
    r = runZorTool({"certificate", project, project, "--object", kSling});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Это файл проекта"))) << r.err.toStdString();
    EXPECT_EQ(nextNumber(), 19);
}

} // namespace
