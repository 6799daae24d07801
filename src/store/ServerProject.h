#pragma once
#include "platform/Error.h"

#include <cstdint>

namespace store {

// A save refused because another workstation changed a comment (or the project description)
// after this one read it. Every change is still pending; the window offers to read the row
// again (ReloadConflicts) or to write over it (SaveChangesOverwriting).
class SaveConflict : public zor::Error {
public:
    using zor::Error::Error;
};

} // namespace store
