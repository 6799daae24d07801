// The kind of a failed open, from the engine's codes and the system's error number: the cases
// a test cannot stage as root (no permission) and those it can, side by side.
#include "store/OpenFailure.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <ibase.h>

using store::OpenFailure;

TEST(OpenFailureTest, EngineCodesAndSystemErrorsGiveTheKind) {
    struct Case {
        std::vector<long> codes;
        int osError;
        OpenFailure kind;
    };
    const Case cases[] = {
        {{isc_io_error, isc_io_open_err}, ENOENT, OpenFailure::Missing},
        {{isc_io_error, isc_io_open_err}, ENOTDIR, OpenFailure::Missing},
        {{isc_io_error, isc_io_open_err}, EACCES, OpenFailure::NoPermission},
        {{isc_io_error, isc_io_open_err}, EROFS, OpenFailure::NoPermission},
        {{isc_io_error, isc_io_create_err}, EACCES, OpenFailure::NoPermission},
        {{isc_io_error, isc_already_opened}, 0, OpenFailure::InUse},
        {{isc_lock_timeout}, 0, OpenFailure::InUse},
        {{isc_bad_db_format}, 0, OpenFailure::NotADatabase},
        {{isc_io_error, isc_random}, 0, OpenFailure::NotADatabase}, // shorter than a header
        {{isc_io_error, isc_io_read_err}, EISDIR, OpenFailure::NotADatabase},
        {{isc_db_corrupt, isc_badpagtyp, isc_random}, 0, OpenFailure::Damaged},
        {{isc_io_error, isc_io_read_err}, EIO, OpenFailure::Damaged},
        {{isc_dsql_error, isc_sqlerr, isc_dsql_relation_err}, 0, OpenFailure::NotAProject},
        {{isc_io_error, isc_io_write_err}, ENOSPC, OpenFailure::DiskFull},
        {{isc_io_error, isc_io_write_err}, EDQUOT, OpenFailure::DiskFull},
        {{isc_virmemexh}, 0, OpenFailure::OutOfMemory},
        {{isc_not_valid, isc_random}, 0, OpenFailure::ValueRefused},
        {{isc_check_constraint, isc_random}, 0, OpenFailure::ValueRefused},
        {{isc_unavailable}, 0, OpenFailure::Other},
        {{isc_io_error, isc_io_create_err}, ENAMETOOLONG, OpenFailure::Other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store::classifyEngineFailure(c.codes, c.osError), c.kind)
            << "first code " << c.codes.front() << ", errno " << c.osError;
}

// The engine refuses a local file it may only read as a lack of rights; the operator hears
// about the file, by name. A server's refusal stays the user's rights.
TEST(OpenFailureTest, AFileThatMayOnlyBeReadIsNamed) {
    const QString local = store::openFailureReason(OpenFailure::NoRights, "/data/p.fdb");
    EXPECT_TRUE(local.contains(QStringLiteral("«/data/p.fdb»"))) << local.toStdString();
    EXPECT_TRUE(local.contains(QStringLiteral("только для чтения"))) << local.toStdString();
    EXPECT_EQ(store::openFailureReason(OpenFailure::NoRights, "lab-server:/db/p.fdb"),
              QStringLiteral("У пользователя сервера нет прав на этот проект."));
    EXPECT_EQ(store::openFailureReason(OpenFailure::Missing, "/data/p.fdb"),
              store::openFailureReason(OpenFailure::Missing));
}
