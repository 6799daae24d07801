#pragma once
#include "analysis/Statistics.h"
#include "store/StoreFixture.h"

#include <limits>
#include <string>

// A real project file with results of a few objects; rows compared as TAB-joined cell texts.
class AnalysisFixture : public StoreFixture {
public:
    struct Pull {
        QByteArray name;
        double load;
        int32_t rated = 500;
    };
    // One result a minute from 1 May 2024, 10:00:00, in the order given.
    void addPulls(const std::vector<Pull>& pulls) {
        for (const Pull& p : pulls) {
            ASSERT_TRUE(store.AddResult(result(minute(m_next), m_next, p.load, p.name, p.rated)));
            ++m_next;
        }
    }
    static double minute(int i) { return at(2024, 5, 1, 10, i, 0); }
    std::vector<std::string> table(int columns = analysis::StatisticsColumnCount) {
        const analysis::StatisticsTable t = analysis::computeStatistics(results());
        std::vector<std::string> out;
        for (int r = 0; r < t.rowCount(); ++r)
            out.push_back(analysis::rowTexts(t, r, store.LoadUnit())
                              .mid(0, columns)
                              .join(QLatin1Char('\t'))
                              .toStdString());
        return out;
    }
    static constexpr double kInf = std::numeric_limits<double>::infinity();
    static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

private:
    int m_next = 0;
};
