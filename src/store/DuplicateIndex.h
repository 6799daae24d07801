#pragma once
#include "ResultRow.h"
#include "SameResult.h"

#include <unordered_map>

namespace store {

// Answers "does a shown row hold this result already" without walking every row: the leading
// rows that are in (date, number) order are searched by halving; rows after them are in a map
// from their key to the first row holding it. The rows stay the dataset's: every call is given
// a function that answers the row at an index.
class DuplicateIndex {
public:
    // The dataset's order: by date, then number; a null date or number as 0.
    static bool before(const ResultRow& a, const ResultRow& b) {
        const double da = a.isNull(MSR_DATE) ? 0 : a.date;
        const double db = b.isNull(MSR_DATE) ? 0 : b.date;
        if (da != db)
            return da < db;
        return (a.isNull(MSR_NUMBER) ? 0 : a.number) < (b.isNull(MSR_NUMBER) ? 0 : b.number);
    }
    static ExactResultKey keyOf(const ResultRow& row) {
        return exactResultKey(row.isNull(MSR_DATE), row.date, row.isNull(MSR_NUMBER), row.number);
    }

    bool known() const { return m_known; }
    void forget() {
        m_known = false;
        m_tail.clear();
    }
    // Every row is in order (just sorted).
    void allOrdered(int count) {
        m_sortedCount = count;
        m_tail.clear();
        m_known = true;
    }
    // Learns the order of `count` rows as they are.
    template <class RowAt> void learn(int count, RowAt rowAt) {
        int sorted = count > 0 ? 1 : 0;
        while (sorted < count && !before(rowAt(sorted), rowAt(sorted - 1)))
            ++sorted;
        m_sortedCount = sorted;
        m_tail.clear();
        for (int i = sorted; i < count; ++i)
            m_tail.emplace(keyOf(rowAt(i)), i);
        m_known = true;
    }
    // A row added at index `row`, after every other.
    void added(const ResultRow& r, int row) {
        if (m_known)
            m_tail.emplace(keyOf(r), row);
    }
    // The first row holding the probe's result, or -1; the index must be known.
    template <class RowAt> int find(const ResultRow& probe, RowAt rowAt) const {
        int lo = 0, hi = m_sortedCount; // first ordered row not before the probe
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (before(rowAt(mid), probe))
                lo = mid + 1;
            else
                hi = mid;
        }
        const ExactResultKey key = keyOf(probe);
        if (lo < m_sortedCount && keyOf(rowAt(lo)) == key)
            return lo;
        const auto it = m_tail.find(key);
        return it == m_tail.end() ? -1 : it->second;
    }

private:
    bool m_known = false;
    int m_sortedCount = 0;
    std::unordered_map<ExactResultKey, int, ExactResultKeyHash> m_tail;
};

} // namespace store
