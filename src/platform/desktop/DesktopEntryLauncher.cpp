#include "platform/desktop/DesktopEntryLauncher.h"

#include "common/Log.h"
#include "platform/identity/AppIdentity.h"
#include "platform/identity/DesktopExec.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tavrik {

namespace {

bool programExists(const QString& program)
{
    if (program.contains(u'/'))
        return QFileInfo(program).isExecutable();
    return !QStandardPaths::findExecutable(program).isEmpty();
}

} // namespace

bool launchDesktopEntry(const DesktopEntryIndex& index, const QString& appID)
{
    const std::optional<DesktopEntry> entry = index.byID(appID);
    if (!entry)
        return false;
    if (entry->terminal) {
        qCInfo(lcWindows, "Not starting %s: it runs in a terminal.", qUtf8Printable(appID));
        return false;
    }
    if (!entry->tryExec.isEmpty() && !programExists(entry->tryExec)) {
        qCInfo(lcWindows, "Not starting %s: its program is not installed.", qUtf8Printable(appID));
        return false;
    }
    const std::optional<QStringList> arguments = desktopExecArguments(entry->exec, {entry->icon, entry->name, entry->filePath});
    if (!arguments) {
        qCInfo(lcWindows, "Not starting %s: its desktop entry has no command that can be run.", qUtf8Printable(appID));
        return false;
    }
    const QString workingDirectory = QFileInfo(entry->workingDirectory).isDir() ? entry->workingDirectory : QString();
    if (!QProcess::startDetached(arguments->first(), arguments->mid(1), workingDirectory)) {
        qCInfo(lcWindows, "Could not start %s.", qUtf8Printable(appID));
        return false;
    }
    return true;
}

} // namespace tavrik
