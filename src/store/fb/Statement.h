#pragma once
#include "Values.h"

#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace fb {

class Transaction;

// A prepared statement with its input and output messages.
class Statement {
public:
    Statement(Transaction& tra, const QByteArray& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Input parameters by 0-based position, converted to the parameter's declared type.
    void setNull(unsigned i);
    void setInt(unsigned i, int32_t v);
    void setDouble(unsigned i, double v);
    void setTimestamp(unsigned i, double dateTime);
    void setText(unsigned i, const QByteArray& bytes);
    void setBlob(unsigned i, const QByteArray* bytes); // null pointer = SQL NULL

    // Runs the statement; for a statement returning one row (RETURNING or a singleton select)
    // the row is then in the output message and the result tells whether there was one.
    bool execute();
    void openCursor();
    bool fetch(); // false at the end; closes the cursor then
    void closeCursor() noexcept;

    int outputIndex(const char* name) const; // -1 when absent
    ColumnType outputType(unsigned i) const;
    bool isNull(unsigned i) const;
    int32_t getInt(unsigned i) const; // a BIGINT is cut to its low 32 bits
    int64_t getInt64(unsigned i) const;
    double getDouble(unsigned i) const;
    double getTimestamp(unsigned i) const;
    QByteArray getText(unsigned i) const;  // CHAR without trailing characters 0..32
    QByteArray getBytes(unsigned i) const; // as the column holds them, trailing blanks too
    BlobId getBlobId(unsigned i) const;

private:
    struct FieldInfo {
        unsigned offset, nullOffset, type, length;
        int subType, scale;
    };
    struct Message {
        Firebird::IMessageMetadata* meta = nullptr;
        std::vector<unsigned char> buffer;
        std::vector<FieldInfo> fields; // read once: asking the metadata per value is slow
        void init(Firebird::IMessageMetadata* m);
        ~Message();
    };
    unsigned char* inField(unsigned i, unsigned expectedType);
    void setInputNull(unsigned i, bool null);
    const unsigned char* outData(unsigned i) const;

    void logRun(double ms, int runs, int rows);

    Transaction& m_tra;
    Firebird::IStatement* m_stmt = nullptr;
    Firebird::IResultSet* m_cursor = nullptr;
    Message m_in, m_out;
    std::vector<QByteArray> m_outNames;
    // Kept only while the store's diagnostics are on: told when the statement goes.
    QByteArray m_sql;
    int m_runs = 0, m_rows = 0;
    double m_ms = 0;
};

} // namespace fb
