/*
 * Tests the single-instance guard by launching a probe program as separate processes, each
 * printing FIRST when it holds the named event or REFUSED when another process does. SetUp points
 * ZOR_RUNTIME_DIR at a temporary folder that is fresh for every test, so no holder left from an
 * earlier test can answer. The process tests use start, which reads each copy's answer before the
 * next copy is launched; the last tests call InstanceGuard directly to check how the runtime
 * folder is chosen.
 */
#include "platform/InstanceGuard.h"
#include "ProbeProcess.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

namespace {

class InstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the temporary folder the guard would have no separate place for this test's
        // state, so the test stops here.
        ASSERT_TRUE(m_dir.isValid());
        qputenv("ZOR_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    // Unset again so a later test that does not set it falls back to the normal folder choice.
    void TearDown() override { qunsetenv("ZOR_RUNTIME_DIR"); }

    // Starts a copy and returns it with the answer it printed.
    static std::unique_ptr<ProbeProcess> start(std::string& answer, const std::string& name = {}) {
        std::vector<std::string> argv{GUARD_PROBE_PATH};
        // The name is the probe's only argument; with an empty name only the program path is
        // passed.
        if (!name.empty())
            argv.push_back(name);
        auto p = std::make_unique<ProbeProcess>(argv);
        // The answer is read here, so a following start launches only after this copy has already
        // answered.
        answer = p->readLine();
        return p;
    }

    QTemporaryDir m_dir;
};

TEST_F(InstanceGuardTest, SecondCopyIsRefusedWhileTheFirstRuns) {
    std::string a, b;
    auto first = start(a);
    auto second = start(b);
    EXPECT_EQ(a, "FIRST");
    EXPECT_EQ(b, "REFUSED");
    // A refused copy still exits with 0, because being refused is an ordinary outcome and not a
    // failure.
    EXPECT_EQ(second->finish(), 0);
    EXPECT_EQ(first->finish(), 0);
}

TEST_F(InstanceGuardTest, RefusedCopyStillHoldingKeepsTheEventUnsignalled) {
    std::string a, b, c, d;
    auto first = start(a);
    auto second = start(b);
    // Only the first copy ends; the refused second copy is still running when the third starts.
    first->finish();
    auto third = start(c);
    EXPECT_EQ(a, "FIRST");
    EXPECT_EQ(b, "REFUSED");
    // So refused copies count as holders: the event becomes free only when the fourth starts after
    // both remaining copies have ended.
    EXPECT_EQ(c, "REFUSED") << "the refused copy still holds the event";
    second->finish();
    third->finish();
    auto fourth = start(d);
    EXPECT_EQ(d, "FIRST") << "every holder has gone";
}

TEST_F(InstanceGuardTest, CopyAfterTheFirstEndedOrWasKilledRunsAlone) {
    std::string a, b, c;
    // The first copy ends normally, and the second is killed rather than left to end, yet the
    // third still comes first.
    start(a)->finish();
    auto crashed = start(b);
    crashed->kill();
    auto next = start(c);
    EXPECT_EQ(a, "FIRST");
    EXPECT_EQ(b, "FIRST");
    EXPECT_EQ(c, "FIRST");
}

TEST_F(InstanceGuardTest, ExactlyOneOfManySimultaneousCopiesRuns) {
    std::vector<std::unique_ptr<ProbeProcess>> copies;
    // All eight are launched before any answer is read, so they race for the event at once.
    for (int i = 0; i < 8; ++i)
        copies.push_back(
            std::make_unique<ProbeProcess>(std::vector<std::string>{GUARD_PROBE_PATH}));
    int firsts = 0, refused = 0;
    for (auto& p : copies) {
        const std::string answer = p->readLine();
        firsts += answer == "FIRST";
        refused += answer == "REFUSED";
    }
    EXPECT_EQ(firsts, 1);
    EXPECT_EQ(refused, 7);
}

TEST_F(InstanceGuardTest, DifferentNamesAreDifferentEvents) {
    std::string a, b;
    // The name passed to the probe selects the event, so "ONE" and "TWO" do not block each other.
    auto one = start(a, "ONE");
    auto two = start(b, "TWO");
    EXPECT_EQ(a, "FIRST");
    EXPECT_EQ(b, "FIRST");
}

TEST_F(InstanceGuardTest, UnusableFolderRefusesWithAReason) {
    // The folder does not exist, so acquire reports AlreadyRunning instead of a separate failure
    // value, and errorString names the path.
    qputenv("ZOR_RUNTIME_DIR", QFile::encodeName(m_dir.filePath("missing")));
    platform::InstanceGuard guard;
    EXPECT_EQ(guard.acquire(), platform::InstanceGuard::Result::AlreadyRunning);
    EXPECT_TRUE(guard.errorString().contains(m_dir.filePath("missing")));
}

TEST_F(InstanceGuardTest, RuntimeFolderIsPrivateToTheUser) {
    // With ZOR_RUNTIME_DIR unset, runtimeFolder chooses from XDG_RUNTIME_DIR; the old value is
    // saved so it can be restored at the end.
    qunsetenv("ZOR_RUNTIME_DIR");
    const QByteArray oldXdg = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray own = QFile::encodeName(m_dir.filePath("own"));
    const QByteArray open = QFile::encodeName(m_dir.filePath("open"));
    ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
    ASSERT_EQ(::mkdir(open.constData(), 0700), 0);
    // The folder is made with 0700 and then widened with chmod, because the umask can strip bits
    // from mkdir's mode but not from chmod's.
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);

    qputenv("XDG_RUNTIME_DIR", own);
    // A folder that only its owner may use is returned as it is.
    EXPECT_EQ(platform::InstanceGuard::runtimeFolder(), QFile::decodeName(own));

    qputenv("XDG_RUNTIME_DIR", open);
    const QString fallback = platform::InstanceGuard::runtimeFolder();
    // A folder open to everyone is passed over for /tmp/zor-<euid>; for euid 1000 that is
    // /tmp/zor-1000.
    EXPECT_EQ(fallback, QStringLiteral("/tmp/zor-%1").arg(::geteuid()));
    struct stat st {};
    // lstat reports a symbolic link at that path as a link, so only a real folder with mode 0700
    // that this user owns passes.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());

    // isNull tells an unset variable from an empty one, so the variable is restored to exactly its
    // earlier state.
    if (oldXdg.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", oldXdg);
}

// A folder another user made (or opened to everyone) where ours should be is passed over for
// the next candidate, which is made private to this user.
TEST_F(InstanceGuardTest, AnUntrustedFolderGivesWayToAPrivateOne) {
    const QByteArray open = QFile::encodeName(m_dir.filePath("open"));
    const QByteArray theirs = QFile::encodeName(m_dir.filePath("theirs"));
    const QByteArray own = QFile::encodeName(m_dir.filePath("own"));
    ASSERT_EQ(::mkdir(open.constData(), 0700), 0);
    ASSERT_EQ(::chmod(open.constData(), 0777), 0);
    ASSERT_EQ(::mkdir(theirs.constData(), 0700), 0);
    // chown to another owner can only succeed as root; otherwise "theirs" stays ours and its
    // separate check below is skipped.
    const bool otherOwner = ::geteuid() == 0 && ::chown(theirs.constData(), 65534, 65534) == 0;
    QString error;
    // The candidates are tried in order: "open" and "theirs" are passed over, and "own", which
    // does not exist yet, is created and returned.
    EXPECT_EQ(platform::InstanceGuard::firstPrivateFolder({open, theirs, own}, &error),
              QFile::decodeName(own))
        << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(own.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (otherOwner) {
        // A folder owned by another user alone gives an empty result.
        EXPECT_EQ(platform::InstanceGuard::firstPrivateFolder({theirs}, &error), QString());
    }
    // With no usable candidate, the result is empty and the error names the folder that was
    // rejected.
    EXPECT_EQ(platform::InstanceGuard::firstPrivateFolder({open}, &error), QString());
    EXPECT_TRUE(error.contains(QFile::decodeName(open))) << error.toStdString();
}

} // namespace
