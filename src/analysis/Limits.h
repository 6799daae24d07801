#pragma once
#include "record/Limits.h"

// The limits and the decision rule live in the record; the analysis speaks of them by their
// names there.
namespace analysis {
using namespace record;
} // namespace analysis
