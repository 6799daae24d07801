// The engine's entry points and the translation of its failures, shared by the classes of fb/.
#include "EngineCall.h"
#include "EngineError.h"
#include "EngineLog.h"

#include <algorithm>
#include <ibase.h>

using namespace Firebird;

namespace fb {

// The function-local static is fetched once, on first use, and is initialised safely even when
// several threads call at once.
IMaster* master() {
    static IMaster* m = fb_get_master_interface();
    return m;
}

IUtil* util() {
    return master()->getUtilInterface();
}

// Text beyond 2048 bytes is cut by formatStatus. The codes walk collects every isc_arg_gds code in
// order, keeping only the first operating system error as osError.
void throwEngineError(const FbException& e) {
    char buf[2048];
    util()->formatStatus(buf, sizeof buf, e.getStatus());
    const QString text = QString::fromLocal8Bit(buf).trimmed();
    qCDebug(lcStore).noquote() << "engine error:" << text;
    std::vector<long> codes;
    int osError = 0;
    // Pairs of tag and value, but a counted string takes three slots.
    for (const intptr_t* v = e.getStatus()->getErrors(); v && *v != isc_arg_end;
         v += *v == isc_arg_cstring ? 3 : 2) {
        // Other tags, such as string and number arguments, are skipped by the step above.
        if (v[0] == isc_arg_gds)
            codes.push_back(static_cast<long>(v[1]));
        else if (v[0] == isc_arg_unix && osError == 0)
            osError = static_cast<int>(v[1]);
    }
    throw EngineError(text, std::move(codes), osError);
}

// ---- EngineError ------------------------------------------------------------------------------

bool EngineError::has(long code) const {
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

// True when any of these codes appears anywhere in the vector, not only the outermost one.
bool EngineError::connectionLost() const {
    for (long c : {isc_network_error, isc_net_read_err, isc_net_write_err, isc_lost_db_connection,
                   isc_conn_lost, isc_att_shutdown, isc_shutdown, isc_net_server_shutdown})
        if (has(c))
            return true;
    return false;
}

// A lock conflict counts as well, since a NO WAIT transaction reports the collision that way
// instead of as a timeout.
bool EngineError::lockTimeout() const {
    return has(isc_lock_timeout) || has(isc_lock_conflict);
}

} // namespace fb
