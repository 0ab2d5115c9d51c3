#include "ui/search/SearchAnswer.h"

#include "common/DateText.h"
#include "common/MainThread.h"
#include "connectors/ConnectorError.h"
#include "ui/search/SearchViewModel.h"

namespace tavrik {

namespace {

std::optional<ConnectorKind> connectorAt(int index)
{
    const auto& kinds = allConnectorKinds();
    if (index < 0 || index >= int(kinds.size()))
        return std::nullopt;
    return kinds[std::size_t(index)];
}

} // namespace

// ---- Sources -------------------------------------------------------------------

int AnswerSourcesModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_chips.size());
}

QVariant AnswerSourcesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_chips.size())
        return {};
    const Chip& chip = m_chips[index.row()];
    switch (role) {
    case HitIDRole:
        return QVariant::fromValue(chip.id);
    case TextRole:
        return chip.text;
    case TooltipRole:
        return chip.tooltip;
    case BundleIDRole:
        return chip.bundleID;
    case SelectedRole:
        return chip.selected;
    default:
        return {};
    }
}

QHash<int, QByteArray> AnswerSourcesModel::roleNames() const
{
    return {{HitIDRole, "hitID"}, {TextRole, "text"}, {TooltipRole, "tooltip"}, {BundleIDRole, "bundleID"}, {SelectedRole, "selected"}};
}

void AnswerSourcesModel::setChips(QList<Chip> chips)
{
    const int before = int(m_chips.size());
    const int after = int(chips.size());
    const int common = std::min(before, after);
    if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_chips.resize(after);
        endRemoveRows();
    }
    for (int i = 0; i < common; ++i) {
        if (m_chips[i] == chips[i])
            continue;
        m_chips[i] = chips[i];
        emit dataChanged(index(i), index(i));
    }
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_chips.append(chips.mid(before));
        endInsertRows();
    }
    if (after != before)
        emit countChanged();
}

// ---- Where it can be sent -------------------------------------------------------

QVariant SendTargetsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const auto& [kind, title] = m_rows[index.row()];
    switch (role) {
    case KindRole:
        return kind;
    case TitleRole:
        return title;
    default:
        return {};
    }
}

QHash<int, QByteArray> SendTargetsModel::roleNames() const
{
    return {{KindRole, "kind"}, {TitleRole, "title"}};
}

void SendTargetsModel::setTargets(const QList<std::pair<int, QString>>& targets)
{
    if (replaceRows(targets))
        emit countChanged();
}

// ---- The answer ------------------------------------------------------------------

SearchAnswer::SearchAnswer(SearchViewModel& search, Services services, QObject* parent)
    : QObject(parent)
    , m_search(search)
    , m_services(std::move(services))
{
    for (auto changed : {&SearchViewModel::groupsChanged, &SearchViewModel::selectedIDChanged})
        connect(&m_search, changed, this, &SearchAnswer::updateSources);
    connect(m_search.filters(), &SearchFilters::frontAppChanged, this, &SearchAnswer::contextChanged);
    connect(&m_search, &SearchViewModel::modelBackendChanged, this, &SearchAnswer::contextChanged);
    for (auto changed : {&SearchAnswer::answeringChanged, &SearchAnswer::textChanged})
        connect(this, changed, this, &SearchAnswer::shownChanged);
    connect(this, &SearchAnswer::textChanged, this, &SearchAnswer::updateSendTargets);
    updateSendTargets();
}

void SearchAnswer::setText(const std::optional<QString>& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void SearchAnswer::setAnswering(bool answering)
{
    if (answering == m_answering)
        return;
    m_answering = answering;
    emit answeringChanged();
}

void SearchAnswer::setQuestion(const QString& question)
{
    if (question == m_question)
        return;
    m_question = question;
    emit questionChanged();
}

void SearchAnswer::updateSources()
{
    QList<AnswerSourcesModel::Chip> chips;
    const QList<SearchHit> hits = m_search.allHits();
    const std::optional<std::int64_t>& selected = m_search.selectedID();
    for (qsizetype i = 0; i < hits.size() && i < kSourceCount; ++i) {
        const SearchHit& hit = hits[i];
        chips.append({qint64(hit.id), QStringLiteral("%1  %2 · %3").arg(i + 1).arg(hit.appName, m_search.timeText(hit.capturedAt)),
                      hit.windowTitle.isEmpty() ? hit.appName : hit.windowTitle, hit.bundleID, selected == hit.id});
    }
    m_sources.setChips(std::move(chips));
}

QString SearchAnswer::message() const
{
    QStringList sources;
    const QLocale locale;
    const Calendar calendar = m_search.calendar();
    for (const SearchHit& hit : m_search.allHits()) {
        if (sources.size() == 5)
            break;
        sources.append(QStringLiteral("- ") + hit.appName + QStringLiteral(", ") + abbreviatedDateTimeText(hit.capturedAt, locale, calendar.timeZone)
                       + QStringLiteral(": ") + hit.windowTitle);
    }
    QString text = m_text.value_or(QString());
    if (!sources.isEmpty())
        text += QStringLiteral("\n\nFrom:\n") + sources.join(QLatin1Char('\n'));
    return text;
}

QString SearchAnswer::send(ConnectorKind kind)
{
    if (!m_text || !m_services.send)
        throw ConnectorError(kNoAnswerToSend);
    return m_services.send(kind, m_question.value_or(QStringLiteral("From Tavrik")), message());
}

void SearchAnswer::copy()
{
    if (m_text && m_services.writePasteboard)
        m_services.writePasteboard(*m_text);
}

void SearchAnswer::paste()
{
    const std::optional<AppEntry>& front = m_search.filters()->frontApp();
    if (!m_text || !front || !m_services.pasteBack)
        return;
    m_services.pasteBack(*m_text, *front);
}

void SearchAnswer::selectSource(qint64 id)
{
    m_search.select(id);
}

bool SearchAnswer::canPasteBack() const
{
    return m_services.pasteBack && m_search.filters()->frontApp();
}

QString SearchAnswer::frontAppName() const
{
    const std::optional<AppEntry>& front = m_search.filters()->frontApp();
    return front ? front->appName : QString();
}

QString SearchAnswer::modelTitle() const
{
    return m_search.modelMenu()->title();
}

bool SearchAnswer::modelLocal() const
{
    return m_search.modelMenu()->local();
}

void SearchAnswer::updateSendTargets()
{
    QList<std::pair<int, QString>> targets;
    const auto& kinds = allConnectorKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (m_services.isConnected && m_services.isConnected(kinds[i]))
            targets.append({int(i), displayName(kinds[i])});
    m_sendTargets.setTargets(targets);
}

QVariantMap SearchAnswer::sendConfirmation(int index) const
{
    const std::optional<ConnectorKind> kind = connectorAt(index);
    if (!kind)
        return {};
    return {{QStringLiteral("title"), QStringLiteral("Send this answer to ") + displayName(*kind) + QLatin1Char('?')},
            {QStringLiteral("message"),
             tavrik::summary(*kind) + QStringLiteral(" The answer and the titles of the memories it used leave this computer.")}};
}

void SearchAnswer::setSendResult(const QString& text)
{
    if (text == m_sendResult)
        return;
    m_sendResult = text;
    emit sendResultChanged();
}

void SearchAnswer::confirmedSend(int index)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::optional<ConnectorKind> kind = connectorAt(index);
    if (!kind)
        return;
    setSendResult(kSending);
    if (!m_text || !m_services.send) {
        setSendResult(kNoAnswerToSend);
        return;
    }
    // The text is taken now: a later ask must not change what is sent.
    const QString title = m_question.value_or(QStringLiteral("From Tavrik"));
    QPointer<SearchAnswer> self(this);
    runInBackground(m_services.background, [self, send = m_services.send, kind = *kind, title, message = message()] {
        QString outcome;
        try {
            outcome = send(kind, title, message);
        } catch (const ConnectorError& error) {
            outcome = error.message();
        } catch (const std::exception& error) {
            outcome = QString::fromUtf8(error.what());
        }
        runOnMain(self, [self, outcome] { self->setSendResult(outcome); });
    });
}

} // namespace tavrik
