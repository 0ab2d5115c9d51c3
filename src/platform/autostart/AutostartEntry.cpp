#include "platform/autostart/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <system_error>

namespace tavrik {

AutostartEntry::AutostartEntry(QString desktopID, QString configHome)
    : m_desktopID(std::move(desktopID))
    , m_configHome(std::move(configHome))
{
}

QString AutostartEntry::path() const
{
    const QString home = m_configHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) : m_configHome;
    return home + QStringLiteral("/autostart/") + m_desktopID + QStringLiteral(".desktop");
}

bool AutostartEntry::isEnabled() const
{
    const QString file = path();
    if (!QFile::exists(file))
        return false;
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    return entry.value(QStringLiteral("Hidden")).toString() != QLatin1StringView("true");
}

QString AutostartEntry::quoteExecArgument(const QString& argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString text = argument;
    text.replace(u'%', QLatin1StringView("%%"));
    bool needsQuotes = text.isEmpty();
    for (const QChar c : text)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (!needsQuotes)
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted += u'"';
    // The file format itself escapes backslashes once more.
    quoted.replace(u'\\', QLatin1StringView("\\\\"));
    return quoted;
}

QByteArray AutostartEntry::contents(const QString& executable)
{
    QByteArray text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Tavrik\n";
    text += "Comment=A private memory of your screen\n";
    // The recognition runtime reads its thread limit before main runs, so
    // the entry sets it rather than the program.
    text += "Exec=env OMP_THREAD_LIMIT=1 " + quoteExecArgument(executable).toUtf8() + ' ' + kAutostartArgument + '\n';
    text += "Terminal=false\n";
    text += "NoDisplay=true\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    return text;
}

void AutostartEntry::setEnabled(bool enabled, const QString& executable) const
{
    const QString file = path();
    if (!enabled) {
        if (QFile::exists(file) && !QFile::remove(file))
            throw std::system_error(errno ? errno : EACCES, std::generic_category(), "removing the autostart entry");
        return;
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::system_error(errno ? errno : EACCES, std::generic_category(), "creating the autostart folder");
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(contents(executable)) < 0 || !out.commit())
        throw std::system_error(errno ? errno : EIO, std::generic_category(), "writing the autostart entry");
}

} // namespace tavrik
