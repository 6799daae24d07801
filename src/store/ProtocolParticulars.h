#pragma once
#include <QString>
#include <cstdint>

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
    // Throws zor::Error, changing nothing, for a text too long or a number below 1. The number
    // is set apart from the texts: an edit of the texts never sets back a number taken since.
    void setTexts(const ParticularTexts& texts);
    void setNextNumber(int32_t number);
    bool isPending() const { return m_pending != m_held; }

    // Before a save sends its data: the table a pending change needs is made (a transaction of
    // its own). Throws zor::Error when the file may not be altered.
    void prepareTable(ProjectConnection& db);
    // The changed particulars inside the save's transaction: only the columns the operator
    // changed, so a save never sets back a number that certificates took meanwhile.
    void send(fb::Transaction& tra) const;
    void accept() { m_held = m_pending; }
    void cancel() { m_pending = m_held; }

    // The number for a certificate being issued: the next number as the file holds it now (or
    // as the operator set it, when that change is pending), with the number after it committed
    // before it is handed out, so no number is given twice. Throws zor::Error, in Russian,
    // when the number cannot be committed; no certificate may be issued then.
    int32_t take(ProjectConnection& db);

private:
    // Creates the table unless the file holds it (a transaction of its own).
    void makeTable(ProjectConnection& db);

    ProtocolParticulars m_held, m_pending;
    bool m_present = false;
};

} // namespace store
