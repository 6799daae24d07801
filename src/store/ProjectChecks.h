#pragma once
#include <QString>

namespace fb {
class Transaction;
}

namespace store {

// Why an attached file cannot be opened as a project although its tables are there: a column
// that a field of either dataset binds is missing from its select, or has a type the field would
// read as garbage. Empty when both fit. Works on any attachment; prepares only, changes nothing.
QString projectColumnProblem(fb::Transaction& tra);

} // namespace store
