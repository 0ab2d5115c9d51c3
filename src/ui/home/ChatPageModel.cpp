#include "ui/home/ChatPageModel.h"

#include "capture/ClipboardWatcher.h"
#include "platform/clipboard/ClipboardWriterQt.h"
#include "ui/home/HomeText.h"
#include "ui/home/InlineMarkdown.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace tavrik {
namespace {

bool inside(const QString& canonicalPath, const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString root = QFileInfo(folder).canonicalFilePath();
        if (root.isEmpty())
            continue;
        const QString prefix = root.endsWith(u'/') ? root : root + u'/';
        if (canonicalPath.startsWith(prefix))
            return true;
    }
    return false;
}

std::optional<QUrl> openableFile(const QString& address, const QStringList& indexedFolders)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QFileInfo given(url.toLocalFile());
    const QString canonical = given.canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt; // missing
    const QFileInfo file(canonical);
    if (!file.isFile() || !inside(canonical, indexedFolders))
        return std::nullopt;
    constexpr QFile::Permissions kExecutable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser;
    if (file.permissions() & kExecutable)
        return std::nullopt;
    for (const QFileInfo& name : {given, file}) {
        if (name.fileName().endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
            return std::nullopt;
    }
    return QUrl::fromLocalFile(canonical);
}

} // namespace

SourceDestination sourceDestination(const SearchHit& hit, const QStringList& indexedFolders)
{
    if (hit.bundleID == SearchHit::kFileBundleID && hit.url) {
        if (const std::optional<QUrl> file = openableFile(*hit.url, indexedFolders))
            return {SourceDestination::Kind::file, *file};
    }
    if (hit.bundleID == SearchHit::kMeetingBundleID)
        return {SourceDestination::Kind::meetings, {}};
    return {SourceDestination::Kind::rewind, {}};
}

ChatPageModel::ChatPageModel(HomeModel* home, Services services, QObject* parent)
    : QObject(parent)
    , m_home(home)
    , m_services(std::move(services))
    , m_turns(new ChatTurnsModel(home, this))
{
    if (!m_services.copy) {
        m_services.copy = [](const QString& text) { ClipboardWriterQt().write(ClipboardWatcher::ownText(text)); };
    }
    connect(home, &HomeModel::turnsChanged, this, &ChatPageModel::updateLastPending);
    connect(home, &HomeModel::rangeChanged, this, &ChatPageModel::rangeTextChanged);
    if (m_services.answerModel)
        connect(m_services.answerModel, &AnswerModelStatus::changed, this, &ChatPageModel::refresh);
    updateLastPending();
    refresh();
}

QString ChatPageModel::rangeText() const
{
    const std::optional<HomeModel::Range>& range = m_home->range();
    return range ? tavrik::rangeText(range->first, range->second, now(), m_home->calendar()) : QString();
}

QDateTime ChatPageModel::now() const
{
    return m_home->services().clock->now();
}

void ChatPageModel::updateLastPending()
{
    const bool pending = !m_home->turns().isEmpty() && m_home->turns().back().pending;
    if (pending == m_lastPending)
        return;
    m_lastPending = pending;
    emit lastPendingChanged();
}

void ChatPageModel::refresh()
{
    AnswerModelStatus* status = m_services.answerModel;
    if (status)
        status->refresh();
    const bool available = status ? status->canAnswer() : m_home->services().modelAvailable && m_home->services().modelAvailable();
    const bool local = status ? status->isLocal() : !m_services.modelIsLocal || m_services.modelIsLocal();
    // A chosen model that cannot answer is named with why not.
    QString text = status ? status->notReadyLine() : kNoModel;
    if (available) {
        const QString name = m_services.modelDisplayName ? m_services.modelDisplayName() : QString();
        text = name + (local ? kLocalSuffix : kCloudSuffix);
    }
    const QString symbol = local ? QStringLiteral("lock") : QStringLiteral("arrow.up.forward.app");
    const bool warning = available && !local;
    const bool offers = !available && m_services.openModelSettings;
    if (text == m_modelLineText && symbol == m_modelLineSymbol && warning == m_modelLineWarning && offers == m_offersModelSettings)
        return;
    m_modelLineText = text;
    m_modelLineSymbol = symbol;
    m_modelLineWarning = warning;
    m_offersModelSettings = offers;
    emit modelLineChanged();
}

void ChatPageModel::openModelSettings()
{
    if (m_services.openModelSettings)
        m_services.openModelSettings();
}

void ChatPageModel::openSource(int turnRow, int sourceIndex)
{
    const ChatTurn* turn = m_turns->turn(turnRow);
    if (!turn || sourceIndex < 0 || sourceIndex >= std::min<qsizetype>(ChatTurnsModel::kMaxSources, turn->memories.size()))
        return;
    const SearchHit hit = turn->memories[sourceIndex];
    const QStringList folders = m_home->services().indexedFolders ? m_home->services().indexedFolders() : QStringList();
    const SourceDestination destination = sourceDestination(hit, folders);
    switch (destination.kind) {
    case SourceDestination::Kind::file:
        if (m_services.openUrl)
            m_services.openUrl(destination.file);
        return;
    case SourceDestination::Kind::meetings:
        if (m_services.showMeetings)
            m_services.showMeetings();
        return;
    case SourceDestination::Kind::rewind:
        if (m_services.showRewindAt)
            m_services.showRewindAt(hit);
        return;
    }
}

void ChatPageModel::copyAnswer(int turnRow)
{
    const ChatTurn* turn = m_turns->turn(turnRow);
    if (turn && turn->answer)
        m_services.copy(*turn->answer);
}

void ChatPageModel::copyText(const QString& text)
{
    m_services.copy(text);
}

bool ChatPageModel::isOpenableLink(const QString& link) const
{
    return tavrik::isOpenableLink(QUrl(link, QUrl::StrictMode));
}

void ChatPageModel::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (tavrik::isOpenableLink(url) && m_services.openUrl)
        m_services.openUrl(url);
}

void ChatPageModel::editActionTitle(const QString& turnID, const QString& actionID, const QString& title)
{
    m_home->editAction(QUuid(turnID), QUuid(actionID), title, std::nullopt);
}

void ChatPageModel::editActionBody(const QString& turnID, const QString& actionID, const QString& body)
{
    m_home->editAction(QUuid(turnID), QUuid(actionID), std::nullopt, body);
}

void ChatPageModel::dismissAction(const QString& turnID, const QString& actionID)
{
    m_home->dismissAction(QUuid(turnID), QUuid(actionID));
}

void ChatPageModel::sendAction(const QString& turnID, const QString& actionID)
{
    m_home->sendAction(QUuid(turnID), QUuid(actionID));
}

} // namespace tavrik
