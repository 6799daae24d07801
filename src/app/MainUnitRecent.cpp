// The last projects opened, newest first: entries of "Файл" between the hidden printer entry
// and the separator before Exit, kept in section `RecentProjects` of the settings file.
#include "app/MainUnit.h"
#include "platform/IniProfile.h"
#include "store/ServerAddress.h"
#include "ui/GeneralErrorHandler.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>

namespace {
constexpr int kRecentCount = 5;
const char kRecentSection[] = "RecentProjects";
} // namespace

// A separator of the list's own goes before the one that precedes Exit, then the entries,
// hidden while unused. They are made once: one may be running when the list changes.
void TMainForm::buildRecentProjects() {
    for (QAction* m : menuBar()->actions()) {
        const QList<QAction*> items = m->menu()->actions();
        const qsizetype exit = items.indexOf(ExitApplicationAction);
        if (exit <= 0 || !items[exit - 1]->isSeparator())
            continue;
        QMenu* menu = m->menu();
        m_recentSeparator = menu->insertSeparator(items[exit - 1]);
        for (int i = 0; i < kRecentCount; ++i) {
            auto* entry = new QAction(menu);
            connect(entry, &QAction::triggered, this, [this, entry] {
                const QString name = entry->data().toString();
                ui::guarded([&] { openRecentProject(name); }, this);
                scheduleUpdate();
            });
            menu->insertAction(items[exit - 1], entry);
            m_recentEntries.push_back(entry);
        }
    }
    showRecentProjects();
}

void TMainForm::showRecentProjects() {
    if (!m_recentSeparator)
        return;
    for (qsizetype i = 0; i < qsizetype(m_recentEntries.size()); ++i) {
        QAction* entry = m_recentEntries[i];
        const QString name = m_recentProjects.value(i);
        store::ServerAddress server;
        QString shown =
            store::ServerAddress::parse(name, server) ? name : QDir::toNativeSeparators(name);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        entry->setStatusTip(QStringLiteral("Открыть проект %1").arg(shown));
        entry->setData(name);
        entry->setVisible(!name.isEmpty());
    }
    m_recentSeparator->setVisible(!m_recentProjects.isEmpty());
}

void TMainForm::rememberRecentProject(const QString& name) {
    m_recentProjects.removeAll(name);
    m_recentProjects.prepend(name);
    while (m_recentProjects.size() > kRecentCount)
        m_recentProjects.removeLast();
    showRecentProjects();
}

void TMainForm::openRecentProject(const QString& name) {
    if (!closeProjectAfterAsking())
        return;
    store::ServerAddress server;
    if (!store::ServerAddress::parse(name, server))
        OpenProject(name);
    else if (const QString chosen = askServerProject(false, name); !chosen.isEmpty())
        OpenProject(chosen);
}

void TMainForm::LoadRecentProjects(const platform::IniProfile& ini) {
    m_recentProjects.clear();
    for (int i = 1; i <= kRecentCount; ++i)
        if (const QString name = ini.readString(kRecentSection, QStringLiteral("Project%1").arg(i));
            !name.isEmpty() && !m_recentProjects.contains(name))
            m_recentProjects.append(name);
    showRecentProjects();
}

// Written once a project was opened, so a settings file that never had a list stays as it was.
void TMainForm::SaveRecentProjects(platform::IniProfile& ini) {
    if (m_recentProjects.isEmpty())
        return;
    for (int i = 1; i <= kRecentCount; ++i)
        ini.writeString(kRecentSection, QStringLiteral("Project%1").arg(i),
                        m_recentProjects.value(i - 1));
}
