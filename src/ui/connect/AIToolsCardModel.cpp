#include "ui/connect/AIToolsCardModel.h"

#include "common/MainThread.h"

#include <QPointer>

namespace tavrik {

namespace {

using MCPRegistrar::JSONClient;
using Tool = AIToolsCardModel::Tool;

constexpr std::array<Tool, AIToolsCardModel::kToolCount> kTools{Tool::claude, Tool::codex, Tool::cursor, Tool::windsurf, Tool::gemini};

std::optional<JSONClient> jsonClient(Tool tool)
{
    switch (tool) {
    case Tool::cursor:
        return JSONClient::cursor;
    case Tool::windsurf:
        return JSONClient::windsurf;
    case Tool::gemini:
        return JSONClient::gemini;
    case Tool::claude:
    case Tool::codex:
        break;
    }
    return std::nullopt;
}

} // namespace

// ---- Rows ----------------------------------------------------------------------

AIToolRows::AIToolRows(const AIToolsCardModel& card)
    : QAbstractListModel(nullptr)
    , m_card(card)
{
    for (int row = 0; row < AIToolsCardModel::kToolCount; ++row)
        m_shown.push_back(shown(row));
}

int AIToolRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : AIToolsCardModel::kToolCount;
}

QVariant AIToolRows::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Tool tool = kTools[std::size_t(index.row())];
    switch (role) {
    case ToolIDRole:
        return AIToolsCardModel::toolID(tool);
    case TitleRole:
        return AIToolsCardModel::title(tool);
    case SymbolRole:
        return AIToolsCardModel::symbol(tool);
    case SubtitleRole:
        return m_card.subtitle(tool);
    case ConnectedRole:
        return m_card.connected(tool);
    case ButtonLabelRole:
        return m_card.buttonLabel(tool);
    default:
        return {};
    }
}

QHash<int, QByteArray> AIToolRows::roleNames() const
{
    return {{ToolIDRole, "toolID"},     {TitleRole, "title"},         {SymbolRole, "symbol"},
            {SubtitleRole, "subtitle"}, {ConnectedRole, "connected"}, {ButtonLabelRole, "buttonLabel"}};
}

AIToolRows::Shown AIToolRows::shown(int row) const
{
    const Tool tool = kTools[std::size_t(row)];
    return {m_card.subtitle(tool), m_card.connected(tool), m_card.buttonLabel(tool)};
}

void AIToolRows::update()
{
    for (int row = 0; row < AIToolsCardModel::kToolCount; ++row) {
        Shown now = shown(row);
        if (now == m_shown[std::size_t(row)])
            continue;
        m_shown[std::size_t(row)] = std::move(now);
        emit dataChanged(index(row), index(row), {SubtitleRole, ConnectedRole, ButtonLabelRole});
    }
}

// ---- Card ----------------------------------------------------------------------

AIToolsCardModel::AIToolsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    m_rows = new AIToolRows(*this);
    m_rows->setParent(this);
    m_shown = shown();
}

AIToolsCardModel::~AIToolsCardModel() = default;

QString AIToolsCardModel::toolID(Tool tool)
{
    switch (tool) {
    case Tool::claude:
        return QStringLiteral("claude");
    case Tool::codex:
        return QStringLiteral("codex");
    default:
        return MCPRegistrar::clientID(*jsonClient(tool));
    }
}

QString AIToolsCardModel::title(Tool tool)
{
    switch (tool) {
    case Tool::claude:
        return QStringLiteral("Claude Code");
    case Tool::codex:
        return QStringLiteral("Codex");
    default:
        return MCPRegistrar::clientName(*jsonClient(tool));
    }
}

QString AIToolsCardModel::symbol(Tool tool)
{
    switch (tool) {
    case Tool::claude:
        return QStringLiteral("terminal");
    case Tool::codex:
        return QStringLiteral("chevron.left.forwardslash.chevron.right");
    case Tool::cursor:
        return QStringLiteral("cursorarrow.rays");
    case Tool::windsurf:
        return QStringLiteral("wind");
    case Tool::gemini:
        return QStringLiteral("sparkle");
    }
    return {};
}

bool AIToolsCardModel::registered(Tool tool) const
{
    switch (tool) {
    case Tool::claude:
        return m_registrations.claude;
    case Tool::codex:
        return m_registrations.codex;
    default:
        return m_registrations.json.contains(*jsonClient(tool));
    }
}

bool AIToolsCardModel::listening() const
{
    return m_services.localAPIEnabled && m_services.localAPIEnabled() && m_services.localAPIPort && m_services.localAPIPort() > 0;
}

bool AIToolsCardModel::connected(Tool tool) const
{
    return registered(tool) && listening();
}

QString AIToolsCardModel::subtitle(Tool tool) const
{
    if (!registered(tool)) {
        switch (tool) {
        case Tool::claude:
            return QStringLiteral("Adds the Tavrik server to Claude Code");
        case Tool::codex:
            return QStringLiteral("Adds the Tavrik server to Codex");
        default:
            return QStringLiteral("Adds the Tavrik server to ") + title(tool);
        }
    }
    switch (tool) {
    case Tool::claude:
        return QStringLiteral("Registered · restart Claude Code once");
    case Tool::codex:
        return QStringLiteral("Registered in ~/.codex/config.toml");
    default:
        return QStringLiteral("Registered in ~/") + MCPRegistrar::relativeConfigPath(*jsonClient(tool));
    }
}

QString AIToolsCardModel::buttonLabel(Tool tool) const
{
    if (m_busy == tool)
        return QStringLiteral("…");
    return connected(tool) ? QStringLiteral("Disconnect") : QStringLiteral("Connect");
}

QString AIToolsCardModel::copyLabel() const
{
    return m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy bridge path");
}

QString AIToolsCardModel::address() const
{
    return listening() ? QStringLiteral("127.0.0.1:") + QString::number(m_services.localAPIPort()) : QString();
}

QString AIToolsCardModel::statusText() const
{
    if (listening())
        return {};
    return showsTurnOff() ? QStringLiteral("Starting…") : QStringLiteral("Off until a tool is connected");
}

bool AIToolsCardModel::showsTurnOff() const
{
    return m_services.localAPIEnabled && m_services.localAPIEnabled();
}

void AIToolsCardModel::work(std::function<void()> job)
{
    runInBackground(m_services.runner, std::move(job));
}

void AIToolsCardModel::refresh()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    work([self = QPointer<AIToolsCardModel>(this)] {
        Registrations read;
        read.claude = MCPRegistrar::isClaudeRegistered();
        read.codex = MCPRegistrar::isCodexRegistered();
        for (const JSONClient client : MCPRegistrar::kJSONClients) {
            if (MCPRegistrar::isRegistered(client))
                read.json.insert(client);
        }
        runOnMain(self, [self, read = std::move(read)] {
            self->m_registrations = read;
            self->notify();
        });
    });
}

void AIToolsCardModel::toggle(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (row < 0 || row >= kToolCount || m_busy)
        return;
    const Tool tool = kTools[std::size_t(row)];
    const bool remove = connected(tool);
    m_busy = tool;
    m_message.reset();
    m_command.clear();
    notify();
    work([self = QPointer<AIToolsCardModel>(this), tool, remove, claude = m_services.claude] {
        MCPRegistrar::Outcome outcome;
        const std::optional<JSONClient> client = jsonClient(tool);
        if (tool == Tool::claude)
            outcome = remove ? MCPRegistrar::unregisterClaude(claude) : MCPRegistrar::registerClaude(claude);
        else if (tool == Tool::codex)
            outcome = remove ? MCPRegistrar::unregisterCodex() : MCPRegistrar::registerCodex();
        else
            outcome = remove ? MCPRegistrar::unregisterClient(*client) : MCPRegistrar::registerClient(*client);
        runOnMain(self, [self, tool, remove, outcome] { self->applied(tool, remove, outcome); });
    });
}

void AIToolsCardModel::applied(Tool tool, bool removed, const MCPRegistrar::Outcome& outcome)
{
    if (!outcome.ok) {
        m_message = outcome.message;
        // Claude Code can still be set up by hand with the line it would have run.
        if (tool == Tool::claude && !removed)
            m_command = MCPRegistrar::claudeCommand(m_services.bridgePath);
    } else if (removed) {
        m_message = QStringLiteral("Removed from ") + title(tool) + u'.';
        turnOffIfUnused(tool);
    } else {
        if (m_services.setLocalAPIEnabled)
            m_services.setLocalAPIEnabled(true);
        switch (tool) {
        case Tool::claude:
            m_message = QStringLiteral("Claude Code is connected. Restart Claude Code once; then ask it anything about your work.");
            break;
        case Tool::codex:
            m_message = QStringLiteral("Codex is connected. Restart Codex once.");
            break;
        default:
            m_message = title(tool) + QStringLiteral(" is connected. Restart it once.");
            break;
        }
    }
    m_busy.reset();
    notify();
    refresh();
}

void AIToolsCardModel::turnOffIfUnused(Tool removed)
{
    // The flags are those from before the refresh that follows, so the
    // removed tool is left out by name.
    bool used = (removed != Tool::claude && m_registrations.claude) || (removed != Tool::codex && m_registrations.codex);
    for (const JSONClient client : m_registrations.json)
        used = used || jsonClient(removed) != client;
    if (!used && m_services.setLocalAPIEnabled)
        m_services.setLocalAPIEnabled(false);
}

void AIToolsCardModel::copyBridgePath()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_services.copyText)
        return;
    m_services.copyText(m_services.bridgePath);
    m_copied = true;
    std::erase_if(m_copyTimers, [](const TimerHandle& timer) { return !timer.isActive(); });
    m_copyTimers.push_back(m_services.clock->schedule(kCopiedFor, [self = QPointer<AIToolsCardModel>(this)] {
        if (!self)
            return;
        self->m_copied = false;
        self->notify();
    }));
    notify();
}

void AIToolsCardModel::turnOff()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_services.setLocalAPIEnabled)
        m_services.setLocalAPIEnabled(false);
    localAPIDidChange();
}

void AIToolsCardModel::localAPIDidChange()
{
    notify();
}

AIToolsCardModel::Shown AIToolsCardModel::shown() const
{
    return {busy(), message(), command(), copyLabel(), listening(), address(), statusText(), showsTurnOff()};
}

void AIToolsCardModel::notify()
{
    m_rows->update();
    Shown now = shown();
    if (now == m_shown)
        return;
    m_shown = std::move(now);
    emit changed();
}

} // namespace tavrik
