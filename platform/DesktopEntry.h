#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// An application as the desktop knows it: one .desktop file. Its id (the
// file's path below an applications/ folder, '/' turned into '-', without
// ".desktop") is the application's identity throughout the program.
struct DesktopEntry {
    QString id;
    QString name; // localised Name= for the current locale; the id when there is none
    QString path; // the .desktop file
    QString exec;
    QString startupWMClass;
    QString icon; // Icon=: a theme icon name or an absolute path
    QString type;
    bool noDisplay = false;
    bool hidden = false;

    // Parses one file; none when it is unreadable or has no [Desktop Entry].
    static std::optional<DesktopEntry> parse(const QString& path, const QString& id, const QString& locale);
    // The program an Exec= line starts (first word, quotes removed, env VAR= skipped).
    QString executable() const;
    // The file that program really is: found through PATH when Exec= names
    // no folder, then through every symlink (an alternatives link such as
    // vim -> /etc/alternatives/vim -> vim.basic leads to the last). Empty
    // when it cannot be found.
    QString programFile() const;
    bool isLaunchableApplication() const;

    // The applications/ folders to look in, most important first
    // (XDG_DATA_HOME, then every XDG_DATA_DIRS entry, flatpak exports included).
    static QStringList applicationDirectories();
    // Every launchable application, unique by id, earlier folders winning;
    // missing folders and broken files are skipped.
    static QList<DesktopEntry> scanApplications(const QString& locale);
};

} // namespace platform
