#pragma once
#include "ResultDataSet.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace fb {
class Statement;
class Transaction;
} // namespace fb

// The results of an open project read forward, in the grid's order, one block of rows held at a
// time: listings and exports of any size cost the memory of a block, not of the project, and the
// comments of a block are read together.
namespace store {

class CommentBatch;

class ResultCursor {
public:
    // Runs the ordered select in the store's transaction; `loadUnit` as TMainDataModule's.
    ResultCursor(fb::Transaction& tra, int32_t loadUnit);
    ~ResultCursor();
    ResultCursor(const ResultCursor&) = delete;
    ResultCursor& operator=(const ResultCursor&) = delete;

    // Moves to the next row (the first one at the first call); false after the last.
    bool next();
    const ResultRow& row() const { return m_block[m_at]; }
    // The text the results dataset gives for the field of the current row.
    QString text(int field) const;
    // Index of a field by its column name (any case), -1 for none: as the dataset's.
    int fieldIndex(const QString& name) const;

private:
    fb::Transaction& m_tra;
    std::unique_ptr<fb::Statement> m_select;
    std::vector<int> m_columns; // output position of each field, -1 when absent
    // Never opened: lends its field table's reading and text rules, in this load unit.
    ResultDataSet m_rules;
    std::vector<ResultRow> m_block; // rows fetched ahead; the current one at m_at
    size_t m_at = 0;
    mutable std::unique_ptr<CommentBatch> m_comments; // prepared at the first comment asked for
    bool fetchBlock();
    void readBlockComments() const;
};

} // namespace store
