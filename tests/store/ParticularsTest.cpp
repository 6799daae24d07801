// The certificate particulars kept in a table the program adds to the file, and the protocol
// numbers taken from it: each committed at once, never handed out twice.
#include "StoreFixture.h"

#include "store/ProtocolParticulars.h"

#include <QFile>

using store::ProtocolParticulars;

namespace {
ProtocolParticulars filled() {
    ProtocolParticulars p;
    p.labName = QStringLiteral("Испытательная лаборатория ООО «Подъём»");
    p.accreditation = QStringLiteral("RA.RU.21АБ01");
    p.customer = QStringLiteral("АО \"Стропмаш\"; цех № 2");
    p.method = QStringLiteral("ГОСТ 25573-82, п. 5.2");
    p.instrumentSerial = QStringLiteral("000123");
    p.verificationNumber = QStringLiteral("С-ВЯ/15-03-2026/123456");
    p.verificationValidUntil = QStringLiteral("14.03.2027");
    p.nextNumber = 17;
    return p;
}
} // namespace

TEST_F(StoreFixture, ParticularsArePendingUntilSavedAndUndoneByCancel) {
    const QString p = openNewProject();
    store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 1));
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(store.protocolParticulars(), ProtocolParticulars());
    store.CloseProjectDatabase();
    const QStringList plain = tablesOf(p);
    EXPECT_EQ(plain, QStringList({"DESC_TABLE", "MSR_RESULT_TABLE"})) << "opening changes nothing";

    ASSERT_TRUE(store.OpenProjectDatabase(p));
    store.setProtocolParticulars(filled());
    store.setNextProtocolNumber(17);
    EXPECT_TRUE(store.ProjectModified());
    EXPECT_EQ(store.protocolParticulars(), filled());
    store.CancelChanges();
    EXPECT_FALSE(store.ProjectModified());
    EXPECT_EQ(store.protocolParticulars(), ProtocolParticulars());
    store.SaveChanges();
    store.CloseProjectDatabase();
    EXPECT_EQ(tablesOf(p), plain) << "a cancelled change makes no table";

    ASSERT_TRUE(store.OpenProjectDatabase(p));
    store.setProtocolParticulars(filled());
    store.setNextProtocolNumber(17);
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(store.protocolParticulars(), filled());
    EXPECT_FALSE(store.ProjectModified());

    // Refused with a message, nothing changed: a text the column cannot hold, a number below 1.
    ProtocolParticulars tooLong = filled();
    tooLong.customer = QString(store::ParticularsTable::kMaxTextLength + 1, QChar(0x416));
    EXPECT_THROW(store.setProtocolParticulars(tooLong), zor::Error);
    EXPECT_THROW(store.setNextProtocolNumber(0), zor::Error);
    EXPECT_EQ(store.protocolParticulars(), filled());
    ProtocolParticulars longest = filled();
    longest.labName = QString(store::ParticularsTable::kMaxTextLength, QChar(0x416));
    store.setProtocolParticulars(longest);
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(store.protocolParticulars(), longest) << "the longest text is kept whole";
    store.CloseProjectDatabase();
    EXPECT_TRUE(tablesOf(p).contains("ZOR_PROTOCOL"));
}

TEST_F(StoreFixture, ProtocolNumbersAreNeverHandedOutTwice) {
    const QString p = openNewProject();
    // The first number is taken from a file without the table: it is made for it.
    EXPECT_EQ(store.takeProtocolNumber(), 1);
    EXPECT_EQ(store.takeProtocolNumber(), 2);
    EXPECT_FALSE(store.ProjectModified()) << "a number taken is no pending change";
    EXPECT_EQ(store.protocolParticulars().nextNumber, 3);

    // Taken while other changes are pending, and those cancelled: the number stays taken.
    store::ParticularTexts edited = store.protocolParticulars();
    edited.customer = QStringLiteral("Заказчик");
    store.setProtocolParticulars(edited);
    store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 1));
    EXPECT_EQ(store.takeProtocolNumber(), 3);
    store.CancelChanges();
    EXPECT_EQ(store.protocolParticulars().customer, QString());
    reopen(p);
    EXPECT_EQ(store.protocolParticulars().nextNumber, 4);

    // Texts edited before a number is taken and saved after it: the save does not set the
    // number back.
    store.setProtocolParticulars(edited);
    EXPECT_EQ(store.takeProtocolNumber(), 4);
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(store.protocolParticulars().customer, edited.customer);
    EXPECT_EQ(store.protocolParticulars().nextNumber, 5);

    // A raise is the file's only once saved: until then a certificate takes the file's counter
    // (the raise stays pending), and the cancel cannot undo a number taken.
    store.setNextProtocolNumber(100);
    EXPECT_EQ(store.takeProtocolNumber(), 5);
    EXPECT_EQ(store.protocolParticulars().nextNumber, 100);
    store.CancelChanges();
    EXPECT_EQ(store.protocolParticulars().nextNumber, 6);
    store.setNextProtocolNumber(100);
    store.SaveChanges();
    EXPECT_EQ(store.takeProtocolNumber(), 100);

    // Another attachment takes numbers too: each reads the file's number, not its own copy.
    TMainDataModule other;
    ASSERT_TRUE(other.OpenProjectDatabase(p)) << other.lastFailureReason().toStdString();
    EXPECT_EQ(other.takeProtocolNumber(), 101);
    EXPECT_EQ(store.takeProtocolNumber(), 102);
    EXPECT_EQ(other.takeProtocolNumber(), 103);
    other.CloseProjectDatabase();

    // A file replaced on disk would lose the number: none is handed out.
    const QString copy = path(QStringLiteral("copy.fdb"));
    ASSERT_TRUE(QFile::copy(p, copy));
    ASSERT_TRUE(QFile::remove(p));
    ASSERT_TRUE(QFile::rename(copy, p));
    try {
        store.takeProtocolNumber();
        ADD_FAILURE() << "a number from a replaced file";
    } catch (const zor::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Протокол не выдан")))
            << e.text().toStdString();
    }
}

// "Номер следующего протокола" can only be raised: at or below a number issued (by this
// attachment or another, since the open) it is refused naming the highest issued, and a save
// never sets the file's counter below what it holds at the save.
TEST_F(StoreFixture, TheNextNumberIsOnlyRaised) {
    const QString p = openNewProject();
    for (int n = 1; n <= 4; ++n)
        ASSERT_EQ(store.takeProtocolNumber(), n);
    TMainDataModule other;
    ASSERT_TRUE(other.OpenProjectDatabase(p)) << other.lastFailureReason().toStdString();
    struct Case {
        int number;
        const char* refusal; // empty: taken as a pending raise
    };
    const Case cases[] = {
        {1, "Протокол № 4 уже выдан: номер следующего протокола может быть только больше 4."},
        {4, "Протокол № 4 уже выдан: номер следующего протокола может быть только больше 4."},
        {0, "Номер следующего протокола должен быть от 1 до 2147483646"},
        {5, ""},
        {30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        try {
            other.setNextProtocolNumber(c.number);
            EXPECT_STREQ(c.refusal, "") << "taken";
            EXPECT_EQ(other.protocolParticulars().nextNumber, c.number);
        } catch (const zor::Error& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.refusal));
            EXPECT_EQ(other.protocolParticulars().nextNumber, 5) << "nothing changed";
        }
        other.CancelChanges();
    }
    // Numbers issued since the other opened the project are known to it too.
    other.setNextProtocolNumber(6);
    for (int n = 5; n <= 9; ++n)
        ASSERT_EQ(store.takeProtocolNumber(), n);
    EXPECT_THROW(other.setNextProtocolNumber(9), zor::Error);
    other.SaveChanges(); // the raise to 6, saved when 9 numbers are issued
    EXPECT_EQ(other.protocolParticulars().nextNumber, 10);
    EXPECT_FALSE(other.ProjectModified());
    EXPECT_EQ(store.takeProtocolNumber(), 10);
    other.CloseProjectDatabase();
    reopen(p);
    EXPECT_EQ(store.protocolParticulars().nextNumber, 11);
}
