#pragma once
// zor-tool (or another program of the build) as a script sees it: started as a real process,
// its exit status and both outputs.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

struct ToolRun {
    int exitCode = -1; // -1 also when it crashed or did not end within a minute
    QString out, err;
    QByteArray outBytes; // standard output as it came (a CSV is Windows-1251)
};

// Where a program of the build is.
inline QString builtProgram(const QString& name) {
    return qEnvironmentVariable("ZOR_BIN_DIR") + QLatin1Char('/') + name;
}

// The environment zor-tool runs in: this one, with LC_ALL=C pinning the regional settings of
// the texts it prints.
inline QProcessEnvironment zorToolEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

// Runs ZOR_BIN_DIR/program in `env`; one that has not ended within a minute is killed.
// `inChild` runs in the child before the program starts (to set a resource limit, say).
inline ToolRun runBuiltProgram(const QString& program, const QStringList& args,
                               const QProcessEnvironment& env,
                               const std::function<void()>& inChild = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (inChild)
        p.setChildProcessModifier(inChild);
    p.start(builtProgram(program), args);
    const bool ended = p.waitForFinished(60000);
    EXPECT_TRUE(ended) << program.toStdString() << " did not end";
    if (!ended) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(out),
            QString::fromUtf8(p.readAllStandardError()), out};
}

inline ToolRun runZorTool(const QStringList& args, const std::function<void()>& inChild = {}) {
    return runBuiltProgram(QStringLiteral("zor-tool"), args, zorToolEnvironment(), inChild);
}
