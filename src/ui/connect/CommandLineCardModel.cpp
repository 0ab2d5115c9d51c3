#include "ui/connect/CommandLineCardModel.h"

#include "api/MCPRegistrar.h"
#include "common/MainThread.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace tavrik {

namespace {

// pkexec's exit status when the user dismissed the password prompt.
constexpr int kDismissed = 126;

// Removes a link or a file at `path` so a new link can take its place;
// true when nothing is left there. A folder stays.
bool clearWay(const QByteArray& path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return false;
    return ::unlink(path.constData()) == 0;
}

} // namespace

CommandLineCardModel::CommandLineCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_installedPath = findInstalled();
}

void CommandLineCardModel::setAPIEnabled(bool enabled)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!hasAPISwitch() || enabled == apiEnabled())
        return;
    m_services.setLocalAPIEnabled(enabled);
    emit apiChanged();
}

QString CommandLineCardModel::detail() const
{
    return installed() ? QString() : QStringLiteral("Not installed yet");
}

QString CommandLineCardModel::installLabel() const
{
    if (m_installing)
        return QStringLiteral("Installing…");
    return installed() ? QStringLiteral("Reinstall") : QStringLiteral("Install");
}

QString CommandLineCardModel::userLink() const
{
    return m_services.home + QStringLiteral("/.local/bin/tavrik");
}

QString CommandLineCardModel::sudoLine() const
{
    return QStringLiteral("sudo mkdir -p /usr/local/bin && sudo ln -sfT -- ") + MCPRegistrar::shellQuoted(m_services.cliPath) + u' '
        + m_services.systemLink;
}

bool CommandLineCardModel::linksTo(const QString& path, const QString& cli)
{
    const QByteArray wanted = QFile::encodeName(cli);
    std::string target(std::size_t(wanted.size()) + 1, '\0');
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target.data(), target.size());
    return length == ssize_t(wanted.size()) && target.compare(0, std::size_t(length), wanted.constData()) == 0;
}

QString CommandLineCardModel::findInstalled() const
{
    if (linksTo(userLink(), m_services.cliPath))
        return QStringLiteral("~/.local/bin/tavrik");
    if (linksTo(m_services.systemLink, m_services.cliPath))
        return m_services.systemLink;
    return {};
}

CommandLineCardModel::Outcome CommandLineCardModel::installLink(const Services& services, const QString& userLink)
{
    // 1. With the user's own rights.
    const QString userFolder = services.home + QStringLiteral("/.local/bin");
    const QByteArray link = QFile::encodeName(userLink);
    if (clearWay(link) && QDir().mkpath(userFolder) && ::symlink(QFile::encodeName(services.cliPath).constData(), link.constData()) == 0) {
        const bool onPath = std::any_of(services.path.begin(), services.path.end(), [&](const QString& folder) {
            return !folder.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(userFolder);
        });
        return {onPath ? kInstalled : kInstalledOffPath};
    }

    // 2. As an administrator, when someone can give the password.
    if (services.run) {
        const Result result =
            services.run(services.pkexec,
                         {QStringLiteral("/bin/ln"), QStringLiteral("-sfT"), QStringLiteral("--"), services.cliPath, services.systemLink});
        if (linksTo(services.systemLink, services.cliPath))
            return {kInstalled};
        if (result.status == kDismissed)
            return {kCancelled};
    }

    // 3. The line to paste.
    return {kCopiedAfterFailure, true};
}

void CommandLineCardModel::install()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_installing)
        return;
    setState(m_installedPath, true, QString());
    runInBackground(m_services.runner, [self = QPointer<CommandLineCardModel>(this), services = m_services, link = userLink()] {
        const Outcome outcome = installLink(services, link);
        runOnMain(self, [self, outcome] {
            QString message = outcome.message;
            if (outcome.copy) {
                if (self->m_services.copyText)
                    self->m_services.copyText(self->sudoLine());
                else
                    message = QStringLiteral("Could not install it.");
            }
            self->setState(self->findInstalled(), false, message);
        });
    });
}

void CommandLineCardModel::copyCommand()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.copyText)
        return;
    m_services.copyText(sudoLine());
    setState(m_installedPath, m_installing, kCopied);
}

void CommandLineCardModel::setState(const QString& installedPath, bool installing, const QString& message)
{
    if (installedPath == m_installedPath && installing == m_installing && message == m_message)
        return;
    m_installedPath = installedPath;
    m_installing = installing;
    m_message = message;
    emit changed();
}

} // namespace tavrik
