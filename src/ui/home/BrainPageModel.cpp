#include "ui/home/BrainPageModel.h"

#include "common/ByteCountText.h"
#include "common/CountText.h"
#include "capture/ClipboardWatcher.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/HistoryStore.h"
#include "platform/clipboard/ClipboardWriterQt.h"
#include "ui/home/HomeText.h"
#include "ui/home/InlineMarkdown.h"

#include <QTextDocument>

#include <atomic>
#include <exception>

namespace tavrik {
namespace {

const QString kSeparator = QStringLiteral(" \u00B7 ");
constexpr int kUserInitiated = 1;

std::atomic<bool> g_showErrorsNext{false};

bool containsText(const QString& field, const QString& query)
{
    return field.contains(query, Qt::CaseInsensitive);
}

QString kindSymbol(BrainItem::Kind kind)
{
    switch (kind) {
    case BrainItem::Kind::digest:
        return QStringLiteral("sun.max");
    case BrainItem::Kind::agent:
        return QStringLiteral("bolt");
    case BrainItem::Kind::meeting:
        return QStringLiteral("waveform");
    case BrainItem::Kind::skill:
        return QStringLiteral("puzzlepiece.extension");
    }
    return {};
}

} // namespace

// ---- The artifact sheet ------------------------------------------------------

BrainItemDetailModel::BrainItemDetailModel(BrainItem item, BrainPageModel& page, QObject* parent)
    : QObject(parent)
    , m_item(std::move(item))
    , m_page(page)
{
}

QString BrainItemDetailModel::sourceLine() const
{
    return m_item.source + kSeparator + abbreviatedDateTimeText(m_item.date, m_page.services().locale, m_page.services().timeZone);
}

QString BrainItemDetailModel::bodyHtml() const
{
    // Read as a document: a skill's sections and steps, a summary's lists.
    return markdownHtml(m_item.body);
}

void BrainItemDetailModel::copyBody()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    std::shared_ptr<ClipboardWriter> clipboard = m_page.services().clipboard;
    if (!clipboard)
        clipboard = std::make_shared<ClipboardWriterQt>();
    clipboard->write(ClipboardWatcher::ownText(m_item.body));
}

void BrainItemDetailModel::exportPDF()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const BrainPageModel::Services& services = m_page.services();
    const std::unique_ptr<QTextDocument> document =
        itemPDF(m_item.title, sourceLine(), m_item.body, PdfContext{services.clock->now(), services.locale, services.timeZone});
    tavrik::exportPDF(*document, m_item.title, services.pdfSaveDialog ? services.pdfSaveDialog : pdfSaveDialog());
}

void BrainItemDetailModel::close()
{
    m_page.closeItem();
}

// ---- Rows --------------------------------------------------------------------

BrainRowsModel::BrainRowsModel(BrainPageModel& page)
    : m_page(page)
{
}

int BrainRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_indexes.size());
}

QVariant BrainRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_indexes.size())
        return {};
    const int source = m_indexes[index.row()];
    switch (role) {
    case TitleRole:
        return m_page.rowTitle(source);
    case SubtitleRole:
        return m_page.rowSubtitle(source);
    case SymbolRole:
        return m_page.rowSymbol(source);
    case ToneRole:
        return int(m_page.rowTone(source));
    case BadgeRole:
        return m_page.rowBadge(source);
    default:
        return {};
    }
}

QHash<int, QByteArray> BrainRowsModel::roleNames() const
{
    return {{TitleRole, "title"}, {SubtitleRole, "subtitle"}, {SymbolRole, "symbol"}, {ToneRole, "tone"}, {BadgeRole, "badge"}};
}

void BrainRowsModel::reset(QList<int> indexes)
{
    beginResetModel();
    m_indexes = std::move(indexes);
    endResetModel();
}

// ---- The page ----------------------------------------------------------------

void BrainPageModel::setShowErrorsNext(bool show)
{
    g_showErrorsNext = show;
}

bool BrainPageModel::showErrorsNext()
{
    return g_showErrorsNext;
}

BrainPageModel::BrainPageModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_rows(*this)
{
    if (!m_services.clock)
        m_services.clock = &Clock::system();
}

BrainPageModel::~BrainPageModel() = default;

std::shared_ptr<Database> BrainPageModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void BrainPageModel::setTab(Tab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    emit tabChanged();
    refilter();
}

void BrainPageModel::setTabIndex(int tab)
{
    if (tab >= Memories && tab <= Errors)
        setTab(Tab(tab));
}

void BrainPageModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    refilter();
}

void BrainPageModel::setFilter(const std::optional<BrainItem::Kind>& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    refilter();
}

void BrainPageModel::setFilterName(const QString& raw)
{
    setFilter(brainItemKindFromRaw(raw));
}

QString BrainPageModel::kindMenuLabel() const
{
    return m_filter ? rawValue(*m_filter) + u's' : QStringLiteral("Everything");
}

bool BrainPageModel::matches(const BrainItem& item) const
{
    if (m_filter && *m_filter != item.kind)
        return false;
    return m_query.isEmpty() || containsText(item.title, m_query) || containsText(item.body, m_query);
}

bool BrainPageModel::matches(const ProfileNote& note) const
{
    return m_query.isEmpty() || containsText(note.text, m_query);
}

bool BrainPageModel::matches(const SeenErrorRecord& error) const
{
    return m_query.isEmpty() || containsText(error.message, m_query) || containsText(error.appName, m_query);
}

void BrainPageModel::refilter()
{
    QList<int> indexes;
    auto collect = [&](const auto& list) {
        indexes.reserve(list.size());
        for (int i = 0; i < list.size(); ++i) {
            if (matches(list[i]))
                indexes.append(i);
        }
    };
    switch (m_tab) {
    case Memories:
        collect(m_content.notes);
        break;
    case Artifacts:
        collect(m_content.items);
        break;
    case Errors:
        collect(m_content.errors);
        break;
    }
    m_rows.reset(std::move(indexes));
    emit rowsChanged();
}

QString BrainPageModel::countText() const
{
    return tavrik::countText(m_rows.rowCount(), QStringLiteral("item"), QStringLiteral("items"));
}

QString BrainPageModel::placeholder() const
{
    switch (m_tab) {
    case Memories:
        return QStringLiteral("Search what Tavrik learned\u2026");
    case Artifacts:
        return QStringLiteral("Search what Tavrik wrote\u2026");
    case Errors:
        return QStringLiteral("Search errors\u2026");
    }
    return {};
}

bool BrainPageModel::emptyShown() const
{
    // The memories' panel is about having none at all, not about the search.
    return m_tab == Memories ? m_content.notes.isEmpty() : m_rows.rowCount() == 0;
}

QString BrainPageModel::emptySymbol() const
{
    switch (m_tab) {
    case Memories:
        return QStringLiteral("lightbulb");
    case Artifacts:
        return QStringLiteral("brain");
    case Errors:
        return QStringLiteral("checkmark.seal");
    }
    return {};
}

QString BrainPageModel::emptyTitle() const
{
    switch (m_tab) {
    case Memories:
        return QStringLiteral("Nothing learned yet");
    case Artifacts:
        return m_content.items.isEmpty() ? QStringLiteral("Nothing written yet") : QStringLiteral("No match");
    case Errors:
        return m_content.errors.isEmpty() ? QStringLiteral("No errors seen yet") : QStringLiteral("No match");
    }
    return {};
}

QString BrainPageModel::emptyMessage() const
{
    switch (m_tab) {
    case Memories: {
        const bool learns = !m_services.learnsAboutUser || m_services.learnsAboutUser();
        return learns ? QStringLiteral("Tavrik keeps short facts from your daily digests here.")
                      : QStringLiteral("Learning is off (learnsAboutUser=true in Tavrik.ini turns it on).");
    }
    case Artifacts:
        return m_content.items.isEmpty() ? QStringLiteral("Digests, agent runs, meeting summaries and skills show up here.")
                                         : QStringLiteral("Nothing Tavrik wrote matches this search.");
    case Errors:
        return m_content.errors.isEmpty()
            ? QStringLiteral("Errors on your terminal, editor, emulator or a localhost page appear here, with what fixed "
                             "them once a build or test passes.")
            : QStringLiteral("No error matches this search.");
    }
    return {};
}

QString BrainPageModel::rowTitle(int index) const
{
    switch (m_tab) {
    case Memories:
        return m_content.notes.value(index).text;
    case Artifacts:
        return m_content.items.value(index).title;
    case Errors:
        return m_content.errors.value(index).message;
    }
    return {};
}

QString BrainPageModel::rowSubtitle(int index) const
{
    switch (m_tab) {
    case Memories: {
        const ProfileNote note = m_content.notes.value(index);
        return note.source + kSeparator
            + m_services.locale.toString(note.createdAt.toTimeZone(m_services.timeZone).date(), abbreviatedDateFormat(m_services.locale));
    }
    case Artifacts: {
        const BrainItem& item = m_content.items[index];
        return item.source + kSeparator + relativeTimeText(item.date, m_services.clock->now()) + QStringLiteral(" ago \u00B7 ")
            + byteCountText(item.body.toUtf8().size(), m_services.locale);
    }
    case Errors:
        return errorSummaryText(m_content.errors.value(index), m_services.locale, m_services.timeZone);
    }
    return {};
}

QString BrainPageModel::rowSymbol(int index) const
{
    switch (m_tab) {
    case Memories:
        return QStringLiteral("lightbulb");
    case Artifacts:
        return kindSymbol(m_content.items.value(index).kind);
    case Errors:
        return m_content.errors.value(index).isOpen ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle");
    }
    return {};
}

BrainRowsModel::Tone BrainPageModel::rowTone(int index) const
{
    if (m_tab != Errors)
        return BrainRowsModel::Tone::Secondary;
    return m_content.errors.value(index).isOpen ? BrainRowsModel::Tone::Warning : BrainRowsModel::Tone::Success;
}

QString BrainPageModel::rowBadge(int index) const
{
    switch (m_tab) {
    case Memories:
        return {};
    case Artifacts:
        return rawValue(m_content.items.value(index).kind);
    case Errors:
        return m_content.errors.value(index).isOpen ? QStringLiteral("Open") : QStringLiteral("Fixed");
    }
    return {};
}

int BrainPageModel::sourceIndex(int row) const
{
    const QList<int>& indexes = m_rows.indexes();
    return row >= 0 && row < indexes.size() ? indexes[row] : -1;
}

void BrainPageModel::appear()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (g_showErrorsNext.exchange(false))
        setTab(Errors);
    load();
}

void BrainPageModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = this->database();
    if (!database)
        return;
    const quint64 number = ++m_loads;
    QPointer<BrainPageModel> self(this);
    runInBackground(
        m_services.background,
        [this, self, database, number, locale = m_services.locale, timeZone = m_services.timeZone] {
            BrainContent content = loadBrainContent(*database, locale, timeZone);
            runOnMain(self, [this, number, content = std::move(content)]() mutable {
                // A later load owns the lists.
                if (number == m_loads)
                    apply(std::move(content));
            });
        },
        kUserInitiated);
}

void BrainPageModel::apply(BrainContent content)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_content = std::move(content);
    emit listsChanged();
    refilter();
    emit loaded();
}

void BrainPageModel::forget(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_tab != Memories)
        return;
    const int index = sourceIndex(row);
    if (index < 0)
        return;
    const std::optional<std::int64_t> id = m_content.notes[index].id;
    if (const std::shared_ptr<Database> database = this->database(); database && id) {
        try {
            database->history().deleteProfileNote(*id);
        } catch (const std::exception&) {
            // The reload shows the note again.
        }
    }
    load();
}

void BrainPageModel::open(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const int index = m_tab == Artifacts ? sourceIndex(row) : -1;
    if (index < 0)
        return;
    if (m_opened)
        m_opened->deleteLater();
    m_opened = new BrainItemDetailModel(m_content.items[index], *this, this);
    emit openedChanged();
}

void BrainPageModel::openError(int row)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const int index = m_tab == Errors ? sourceIndex(row) : -1;
    if (index < 0)
        return;
    if (m_openedError)
        m_openedError->deleteLater();
    QPointer<BrainPageModel> self(this);
    ErrorDetailModel::Hooks hooks;
    hooks.close = [self] {
        if (self)
            self->closeError();
    };
    hooks.showRewindAt = m_services.showRewindAt;
    hooks.askInChat = m_services.askInChat;
    m_openedError =
        new ErrorDetailModel(m_content.errors[index], database(), std::move(hooks), m_services.locale, m_services.timeZone, this);
    m_openedError->loadSteps();
    emit openedErrorChanged();
}

void BrainPageModel::closeItem()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_opened)
        return;
    // Later: the sheet's own button may be what called this.
    m_opened->deleteLater();
    m_opened = nullptr;
    emit openedChanged();
}

void BrainPageModel::closeError()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (!m_openedError)
        return;
    m_openedError->deleteLater();
    m_openedError = nullptr;
    emit openedErrorChanged();
    load();
}

} // namespace tavrik
