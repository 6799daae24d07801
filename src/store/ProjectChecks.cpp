#include "ProjectChecks.h"

#include "DescriptionDataSet.h"
#include "ResultDataSet.h"

namespace store {

QString projectColumnProblem(fb::Transaction& tra) {
    QString problem = DescriptionDataSet::columnProblem(tra);
    if (problem.isEmpty())
        problem = ResultDataSet::columnProblem(tra);
    return problem;
}

} // namespace store
