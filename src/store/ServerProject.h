#pragma once
#include "platform/Error.h"

#include <cstdint>

namespace store {

// A save refused because another workstation changed a comment (or the project description)
// after this one read it, or saved a result this one adds with a comment of its own. Every change
// is still pending; the window offers to read the row again (ReloadConflicts) or to write over it
// (SaveChangesOverwriting). The details hold the operator's own comments on those results, so
// they can be copied whatever is chosen.
class SaveConflict : public zor::Error {
public:
    SaveConflict(const QString& text, const QString& details)
        : zor::Error(text), m_details(details) {}
    const QString& details() const { return m_details; }

private:
    QString m_details;
};

} // namespace store
