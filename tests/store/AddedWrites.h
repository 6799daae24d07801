#pragma once
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

// Runs of the statements that write the added tables, summed from the store's diagnostics (each
// statement says how often it ran when it goes).
class AddedWrites {
public:
    AddedWrites() {
        s_runs = 0;
        QLoggingCategory::setFilterRules(QStringLiteral("zor.store.debug=true"));
        m_previous = qInstallMessageHandler(&AddedWrites::count);
    }
    ~AddedWrites() {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QStringLiteral("zor.store.debug=false"));
    }
    int runs() const { return s_runs; }

private:
    static void count(QtMsgType, const QMessageLogContext&, const QString& text) {
        static const QRegularExpression done(
            QStringLiteral("^done: runs (\\d+) .*: (?!SELECT).*ZOR_(EXACT_NAME|EXCLUDED)"));
        if (const auto m = done.match(text); m.hasMatch())
            s_runs += m.captured(1).toInt();
    }
    static inline int s_runs = 0;
    QtMessageHandler m_previous;
};
