#include "ui/home/HomeView.h"

#include "common/DurationText.h"
#include "common/MainThread.h"
#include "ui/design/ViewBuilder.h"
#include "ui/home/HomeModel.h"
#include "ui/home/HomeText.h"

#include <QDesktopServices>
#include <QQmlEngine>
#include <QQuickItem>

namespace tavrik {

HomeView::HomeView(HomeModel& model, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_clock(clock)
    , m_section(model.section())
{
    connect(&model, &HomeModel::recentsChanged, this, &HomeView::recentRowsChanged);
    connect(&model, &HomeModel::agentsChanged, this, &HomeView::agentCountChanged);
    connect(&model, &HomeModel::capturedTodayChanged, this, &HomeView::statusTextChanged);
    connect(&model, &HomeModel::sectionChanged, this, &HomeView::sectionDidChange);
    connect(&model, &HomeModel::sectionChanged, this, &HomeView::sidebarShownChanged);
    connect(this, &HomeView::immersiveChanged, this, &HomeView::sidebarShownChanged);
}

HomeView::~HomeView() = default;

void HomeView::setHooks(Hooks hooks)
{
    m_hooks = std::move(hooks);
    m_recording = m_hooks.recordingState ? m_hooks.recordingState() : RecordingState{};
    m_immersive = m_hooks.immersive && m_hooks.immersive();
    m_searchLabel = currentSearchLabel();
    emit hooksChanged();
    emit recordingActiveChanged();
    emit statusTextChanged();
    emit searchLabelChanged();
    emit immersiveChanged();
}

void HomeView::setPage(HomeSection section, Page page)
{
    m_pages.insert(section, std::move(page));
}

void HomeView::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    m_visible = visible;
    restartCapturedTodayLoop();
    emit visibleChanged();
}

void HomeView::restartCapturedTodayLoop()
{
    m_capturedTodayLoop.cancel();
    if (!m_visible)
        return;
    m_capturedTodayLoop = m_clock.scheduleRepeating(kCapturedTodayInterval, [this, self = QPointer<HomeView>(this)] {
        runOnMain(self, [this] {
            if (!m_model)
                return;
            m_model->updateCapturedToday();
            // The recent questions' ages move on too.
            emit recentRowsChanged();
        });
    });
}

QVariantList HomeView::groups() const
{
    const auto row = [](HomeSection section) {
        return QVariantMap{{QStringLiteral("section"), rawValue(section)},
                           {QStringLiteral("title"), title(section)},
                           {QStringLiteral("symbol"), symbol(section)},
                           {QStringLiteral("showsAgentCount"), section == HomeSection::agents}};
    };
    const auto group = [&row](const QString& caption, std::initializer_list<HomeSection> sections) {
        QVariantList rows;
        for (HomeSection section : sections)
            rows.append(row(section));
        return QVariantMap{{QStringLiteral("caption"), caption}, {QStringLiteral("sections"), rows}};
    };
    using enum HomeSection;
    return {group({}, {life, chat, rewind, meetings, recordings}), group(QStringLiteral("Memory"), {library, audio, brain}),
            group(QStringLiteral("Automation"), {agents, skills, connections})};
}

QVariantList HomeView::recentRows() const
{
    QVariantList rows;
    if (!m_model)
        return rows;
    const QDateTime now = m_clock.now();
    const QList<AskHistoryRecord>& recents = m_model->recents();
    for (int i = 0; i < std::min<int>(kRecentRows, recents.size()); ++i) {
        rows.append(QVariantMap{{QStringLiteral("question"), recents[i].question},
                                {QStringLiteral("age"), relativeTimeText(recents[i].askedAt, now)},
                                {QStringLiteral("id"), QVariant::fromValue(recents[i].id.value_or(-1 - i))}});
    }
    return rows;
}

QVariant HomeView::agentCount() const
{
    if (!m_model || m_model->agents().isEmpty())
        return {};
    return QVariant::fromValue(int(m_model->agents().size()));
}

bool HomeView::recordingActive() const
{
    return m_recording.isRecording();
}

QString HomeView::statusText() const
{
    const double seconds = m_model ? m_model->capturedToday() : 0;
    return m_recording.label() + QStringLiteral(" \u00B7 ") + durationText(seconds) + QStringLiteral(" today");
}

// Says what the click does, which depends on the state as much as the label.
QString HomeView::statusTooltip() const
{
    QString action;
    switch (m_recording.kind) {
    case RecordingState::Kind::pausedByUser:
        action = QStringLiteral("Click to resume.");
        break;
    case RecordingState::Kind::needsPermission:
        action = QStringLiteral("Click to share the screen.");
        break;
    case RecordingState::Kind::off:
        action = QStringLiteral("Click to record.");
        break;
    default:
        action = QStringLiteral("Click to turn recording off.");
        break;
    }
    return m_recording.label() + QStringLiteral(". ") + action;
}

QString HomeView::currentSearchLabel() const
{
    const QString shortcut = m_hooks.searchShortcut ? m_hooks.searchShortcut() : QString();
    return QStringLiteral("Search (") + (shortcut.isEmpty() ? QStringLiteral("Not set") : shortcut) + QStringLiteral(")");
}

void HomeView::select(const QString& raw)
{
    const std::optional<HomeSection> section = homeSectionFromRaw(raw);
    if (!section || !m_model)
        return;
    if (*section == HomeSection::chat && m_model->section() == HomeSection::chat) {
        m_model->newChat();
        return;
    }
    m_model->setSection(*section);
}

void HomeView::reopenRecent(int index)
{
    if (!m_model || index < 0 || index >= std::min<int>(kRecentRows, m_model->recents().size()))
        return;
    m_model->reopen(m_model->recents().at(index));
}

void HomeView::toggleRecording()
{
    if (m_hooks.changeRecording)
        m_hooks.changeRecording();
}

void HomeView::openSearch()
{
    if (m_hooks.openSearch)
        m_hooks.openSearch();
}

void HomeView::openSettings()
{
    if (m_hooks.openSettings)
        m_hooks.openSettings();
}

void HomeView::openHelp()
{
    if (hasHelp())
        QDesktopServices::openUrl(m_hooks.help);
}

void HomeView::quit()
{
    if (canQuit())
        m_hooks.quit();
}

QQuickItem* HomeView::createPage(const QString& raw, QQuickItem* container)
{
    const std::optional<HomeSection> section = homeSectionFromRaw(raw);
    if (!section || !container)
        return nullptr;
    const auto page = m_pages.constFind(*section);
    QQmlEngine* engine = qmlEngine(container);
    if (page == m_pages.constEnd() || !engine)
        return nullptr;

    return ViewBuilder::make(*engine, page->module, page->type, page->properties ? page->properties() : QVariantMap(), container,
                             ViewBuilder::Ownership::javaScript);
}

QString HomeView::sectionTitle(const QString& raw) const
{
    const std::optional<HomeSection> section = homeSectionFromRaw(raw);
    return section ? title(*section) : QString();
}

QString HomeView::sectionSymbol(const QString& raw) const
{
    const std::optional<HomeSection> section = homeSectionFromRaw(raw);
    return section ? symbol(*section) : QString();
}

void HomeView::recordingDidChange()
{
    const RecordingState recording = m_hooks.recordingState ? m_hooks.recordingState() : RecordingState{};
    if (recording == m_recording)
        return;
    m_recording = recording;
    emit recordingActiveChanged();
    emit statusTextChanged();
}

void HomeView::searchShortcutDidChange()
{
    const QString label = currentSearchLabel();
    if (label == m_searchLabel)
        return;
    m_searchLabel = label;
    emit searchLabelChanged();
}

void HomeView::immersiveDidChange()
{
    const bool immersive = m_hooks.immersive && m_hooks.immersive();
    if (immersive == m_immersive)
        return;
    m_immersive = immersive;
    emit immersiveChanged();
}

void HomeView::appeared()
{
    if (!m_model)
        return;
    m_model->refresh();
    emit hooksChanged();
    if (m_hooks.appeared)
        m_hooks.appeared(m_model->section());
}

void HomeView::sectionDidChange()
{
    if (!m_model)
        return;
    const HomeSection from = std::exchange(m_section, m_model->section());
    if (from == m_section)
        return;
    if (m_hooks.sectionChanged)
        m_hooks.sectionChanged(from, m_section);
    m_model->refresh();
}

} // namespace tavrik
