// The window as an X11 desktop sees it: the class in both parts of WM_CLASS is "zor", as the
// desktop entry's StartupWMClass says, while the title stays the program's.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

TEST(WindowClass, IsZorInBothPartsAndTheTitleStays) {
    for (const char* program : {"xvfb-run", "Xvfb", "xwininfo"})
        if (QStandardPaths::findExecutable(program).isEmpty())
            GTEST_SKIP() << program << " is not installed";
    // A copy of its own, so that its settings and projects land in the test's folder.
    QTemporaryDir dir;
    const QString zor = dir.filePath("zor");
    ASSERT_TRUE(QFile::copy(ZOR_EXECUTABLE, zor));
    const char* script = R"sh("$1" & pid=$!
i=0
while [ $i -lt 150 ] && ! xwininfo -root -tree | grep -q '": ("'; do sleep 0.1; i=$((i+1)); done
xwininfo -root -tree
kill $pid; wait $pid)sh";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ZOR_RUNTIME_DIR", dir.path());
    p.setProcessEnvironment(env);
    p.start("xvfb-run", {"-a", "-s", "-screen 0 1280x900x24", "sh", "-c", script, "sh", zor});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString tree = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(tree.contains(QStringLiteral("\"ЗОР-1.0\": (\"zor\" \"zor\")")))
        << tree.toStdString();
}
