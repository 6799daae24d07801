#pragma once
#include "platform/Error.h"

#include <vector>

namespace fb {

// An engine failure: the engine's text to show, and its error codes to tell the kind of failure
// by (the text is English and changes between versions; the codes do not).
class EngineError : public zor::Error {
public:
    EngineError(const QString& text, std::vector<long> codes, int osError)
        : zor::Error(text), m_codes(std::move(codes)), m_osError(osError) {}
    // Every error code of the status vector, outermost first.
    const std::vector<long>& codes() const { return m_codes; }
    // The operating system's error number the engine reported (errno), 0 when none.
    int osError() const { return m_osError; }
    bool has(long code) const;
    bool connectionLost() const; // the connection to a server broke or the server went down
    bool lockTimeout() const;    // a lock held by another connection outlasted the wait

private:
    std::vector<long> m_codes;
    int m_osError = 0;
};

} // namespace fb
