#pragma once
#include <QString>
#include <cstdint>
#include <functional>

namespace fb {
class Transaction;
}

namespace store {

class ProjectConnection;

// The texts a test certificate states about the lab, the customer and the instrument; an empty
// one is left out of the document.
struct ParticularTexts {
    QString labName;
    QString accreditation; // the lab's accreditation
    QString customer;
    QString method;                 // test method or standard
    QString instrumentSerial;       // the instrument's serial number
    QString verificationNumber;     // its verification certificate
    QString verificationValidUntil; // the date text that certificate is valid until
    bool operator==(const ParticularTexts&) const = default;
};

// The certificate particulars of a project, with the number the next certificate takes.
struct ProtocolParticulars : ParticularTexts {
    int32_t nextNumber = 1;
    bool operator==(const ProtocolParticulars&) const = default;
};

// The particulars kept in a table the program adds to the file (one row). An edit is pending
// until the save and undone by a cancel; a number is taken at once, in a transaction of its own.
// The next number is one counter in the file: it only ever goes up, and a certificate takes the
// number the file holds, never one this workstation has not saved.
class ParticularsTable {
public:
    static const char* const kTable;
    static const char* createStatement(); // the table as the program makes it
    // The most a text may hold, in characters (the column holds its UTF-8 bytes).
    static constexpr int kMaxTextLength = 300;

    // The particulars the file holds; the defaults from a file without the table (which stays so).
    void read(fb::Transaction& tra);
    void close();
    const ProtocolParticulars& pending() const { return m_pending; }
    // Throws zor::Error, changing nothing, for a changed text too long (one the file holds
    // longer may be handed back as it is). The number is set apart from
    // the texts: an edit of the texts never sets back a number taken since.
    void setTexts(const ParticularTexts& texts);
    // Only a raise: a number at or below one already issued (below the file's counter, read
    // now) is refused with a zor::Error naming the highest issued, as is one out of range.
    void setNextNumber(ProjectConnection& db, int32_t number);
    bool isPending() const { return m_pending != m_held; }

    // Before a save sends its data: the table a pending change needs is made (a transaction of
    // its own). Throws zor::Error when the file may not be altered.
    void prepareTable(ProjectConnection& db);
    // The changed particulars inside the save's transaction: only the columns the operator
    // changed, and the counter never below what the file holds at the save, so a save never
    // sets back a number that certificates took meanwhile.
    void send(fb::Transaction& tra);
    void accept();
    void cancel() { m_pending = m_held; }

    // The number for a certificate being issued: the file's counter, with the number after it
    // committed before it is handed out, so no number is given twice (a pending raise is not
    // used: it is the file's only once saved). `readAlso` runs in the number's transaction,
    // after the counter is locked, to read what the certificate states as the file holds it;
    // the texts are read there too. `beforeCommit` is for tests. A take that meets another
    // workstation's take or save waits, bounded; a commit whose answer was lost is looked for.
    // Throws zor::Error, in Russian, when the number cannot be committed or it is not known
    // whether it was; no certificate may be issued then.
    int32_t take(ProjectConnection& db, const std::function<void(fb::Transaction&)>& readAlso = {},
                 const std::function<void()>& beforeCommit = {});

private:
    // Creates the table unless the file holds it (a transaction of its own), with its row.
    void makeTable(ProjectConnection& db);
    // What the file holds now, taken into the held particulars; a pending change stays.
    void adopt(const ProtocolParticulars& file);
    enum class TakeFate { Taken, NotTaken, Unknown };
    static TakeFate fateOfLostTake(ProjectConnection& db, int64_t connection, int64_t transaction,
                                   int32_t number);

    ProtocolParticulars m_held, m_pending;
    int32_t m_sentNumber = 0; // the counter the save's transaction left in the file
    bool m_present = false;
};

} // namespace store
