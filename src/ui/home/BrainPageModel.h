#pragma once

#include "common/Clock.h"
#include "ui/home/BrainItems.h"
#include "ui/home/ErrorDetailModel.h"
#include "ui/home/PdfExport.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class BrainPageModel;
class ClipboardWriter;
class Database;

// One artifact in the detail sheet: its header texts, its body as rich text,
// and copying or exporting it. Closing does not reload the page. Main thread.
class BrainItemDetailModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the brain page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString sourceLine READ sourceLine CONSTANT)
    Q_PROPERTY(QString bodyHtml READ bodyHtml CONSTANT)

public:
    BrainItemDetailModel(BrainItem item, BrainPageModel& page, QObject* parent = nullptr);

    const BrainItem& item() const { return m_item; }
    QString title() const { return m_item.title; }
    // The source, " · " and the date with its time, as the header and the PDF show it.
    QString sourceLine() const;
    QString bodyHtml() const;

    // The raw body, Markdown marks included, marked as our own copy.
    Q_INVOKABLE void copyBody();
    // Asks for a place and writes the PDF; a cancel or a failure is silent.
    Q_INVOKABLE void exportPDF();
    Q_INVOKABLE void close();

private:
    BrainItem m_item;
    BrainPageModel& m_page;
};

// The rows of the brain page's selected tab after the search and the kind
// filter, with the texts each row shows. Rows are described on demand, so a
// keystroke costs one pass over the lists and the view builds what it shows.
class BrainRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the brain page")

public:
    enum Role { TitleRole = Qt::UserRole + 1, SubtitleRole, SymbolRole, ToneRole, BadgeRole };
    // Errors: open ones warn, fixed ones succeed; every other row is quiet.
    enum class Tone { Secondary, Warning, Success };
    Q_ENUM(Tone)

    explicit BrainRowsModel(BrainPageModel& page);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Indexes into the page's list of the selected tab.
    const QList<int>& indexes() const { return m_indexes; }
    void reset(QList<int> indexes);

private:
    BrainPageModel& m_page;
    QList<int> m_indexes;
};

// The brain page's state: the three lists, the selected tab, the search and
// the kind filter, and the two sheets. The lists are read off the main
// thread each time the page is shown, after the error sheet closes and after
// a memory is forgotten; only the newest read lands. Filtering touches only
// the lists in memory. Main thread.
class BrainPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window")
    Q_PROPERTY(int tab READ tabIndex WRITE setTabIndex NOTIFY tabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString filter READ filterName WRITE setFilterName NOTIFY filterChanged)
    Q_PROPERTY(QString kindMenuLabel READ kindMenuLabel NOTIFY filterChanged)
    Q_PROPERTY(int noteCount READ noteCount NOTIFY listsChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY listsChanged)
    Q_PROPERTY(int errorCount READ errorCount NOTIFY listsChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY rowsChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY tabChanged)
    Q_PROPERTY(BrainRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool emptyShown READ emptyShown NOTIFY rowsChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY rowsChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY rowsChanged)
    Q_PROPERTY(BrainItemDetailModel* opened READ opened NOTIFY openedChanged)
    Q_PROPERTY(ErrorDetailModel* openedError READ openedError NOTIFY openedErrorChanged)

public:
    enum Tab { Memories, Artifacts, Errors };
    Q_ENUM(Tab)

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<bool()> learnsAboutUser; // on when empty
        Clock* clock = &Clock::system();
        QLocale locale;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        // Runs the reads off the main thread (the shared pool by default).
        std::function<void(std::function<void()>)> background;
        std::shared_ptr<ClipboardWriter> clipboard; // Qt's clipboard when empty
        PdfSaveDialog pdfSaveDialog; // the file dialog when empty
        // Where the error sheet hands over; wired by the home window.
        std::function<void(QDateTime)> showRewindAt;
        std::function<void(QString)> askInChat;
    };

    static constexpr Tab kFirstTab = Artifacts;

    // A request to open on Errors the next time a brain page is shown (a
    // response to an error notification); read and cleared by `appear`.
    static void setShowErrorsNext(bool show);
    static bool showErrorsNext();

    explicit BrainPageModel(Services services, QObject* parent = nullptr);
    ~BrainPageModel() override;

    const Services& services() const { return m_services; }

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    int tabIndex() const { return m_tab; }
    void setTabIndex(int tab);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    const std::optional<BrainItem::Kind>& filter() const { return m_filter; }
    void setFilter(const std::optional<BrainItem::Kind>& filter);
    QString filterName() const { return m_filter ? rawValue(*m_filter) : QString(); }
    void setFilterName(const QString& raw); // an unknown name clears it
    QString kindMenuLabel() const;

    const QList<ProfileNote>& notes() const { return m_content.notes; }
    const QList<BrainItem>& items() const { return m_content.items; }
    const QList<SeenErrorRecord>& errors() const { return m_content.errors; }
    int noteCount() const { return int(m_content.notes.size()); }
    int itemCount() const { return int(m_content.items.size()); }
    int errorCount() const { return int(m_content.errors.size()); }

    // Whether an entry passes the search (and, for artifacts, the kind filter).
    bool matches(const BrainItem& item) const;
    bool matches(const ProfileNote& note) const;
    bool matches(const SeenErrorRecord& error) const;

    BrainRowsModel* rows() { return &m_rows; }
    QString countText() const;
    QString placeholder() const;
    bool emptyShown() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyMessage() const;

    // What a row of the selected tab shows, by index into its list.
    QString rowTitle(int index) const;
    QString rowSubtitle(int index) const;
    QString rowSymbol(int index) const;
    BrainRowsModel::Tone rowTone(int index) const;
    QString rowBadge(int index) const;

    BrainItemDetailModel* opened() const { return m_opened; }
    ErrorDetailModel* openedError() const { return m_openedError; }

    // Shows the page: Errors when asked for, then a load.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void load();
    // By row of the shown list.
    Q_INVOKABLE void forget(int row);
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void openError(int row);
    Q_INVOKABLE void closeItem();
    // Closes the error sheet and reloads.
    Q_INVOKABLE void closeError();

    // Replaces the lists as a load does (the load's main-thread part).
    void apply(BrainContent content);

signals:
    void tabChanged();
    void queryChanged();
    void filterChanged();
    void listsChanged();
    void rowsChanged();
    void openedChanged();
    void openedErrorChanged();
    // A load's lists have landed.
    void loaded();

private:
    std::shared_ptr<Database> database() const;
    void refilter();
    int sourceIndex(int row) const;

    Services m_services;
    Tab m_tab = kFirstTab;
    QString m_query;
    std::optional<BrainItem::Kind> m_filter;
    BrainContent m_content;
    BrainRowsModel m_rows;
    quint64 m_loads = 0;
    QPointer<BrainItemDetailModel> m_opened;
    QPointer<ErrorDetailModel> m_openedError;
};

} // namespace tavrik
