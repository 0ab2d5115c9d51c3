#pragma once

#include "common/Clock.h"
#include "insights/Commitments.h"
#include "ui/pages/OpenLoops.h"

#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrik {

class Database;

// The state behind the Life page's open-loops tab: the promises, decisions
// and customer requests that meeting summaries left, the search and the
// "Show done" switch, and the Linear confirmation with its notices. Every
// time the tab comes on screen (`appear`, called by the view) each field
// starts afresh and the lists load; while it is on screen a commitment
// changed on the phone reloads them (`reloadIfShown`).
//
// The three lists are read together off the main thread (`background`) on
// every trigger (shown, a search edit, the switch, a tick, a commitment
// changed on the phone) and replaced whole on the main thread; loads are
// numbered and only the newest one started applies. A tick writes on the
// background too, then reloads. Sending to Linear never reloads: it runs the
// blocking `send` off the main thread, and the last send to finish sets the
// notices. Every property notifies only on a real change. Main thread only.
class OpenLoopsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Life page")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool showDone READ showDone WRITE setShowDone NOTIFY showDoneChanged)
    // A load has landed (or there is no store to wait for): until then the
    // tab shows neither its empty state nor its sections.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    // No promise, decision or request loaded: the tab shows its empty state.
    Q_PROPERTY(bool empty READ empty NOTIFY emptyChanged)
    // The buckets that hold promises, in order, worked out at the current
    // time (and announced when a load moves a promise to another bucket): [{bucket: int, title: "Past due · 3", rows: [{index, text,
    // source, owner, due, overdue: bool, done: bool}]}]; owner and due are
    // empty when not shown.
    Q_PROPERTY(QVariantList buckets READ bucketList NOTIFY promisesChanged)
    Q_PROPERTY(bool hasRequestGroups READ hasRequestGroups NOTIFY requestsChanged)
    // The first 30 request groups: [{row, text, meetings (the first three
    // labels joined with " · "), countText, accent: bool}].
    Q_PROPERTY(QVariantList requestRows READ requestRowList NOTIFY requestsChanged)
    // [{text, source}] in load order.
    Q_PROPERTY(QVariantList decisionRows READ decisionRowList NOTIFY decisionsChanged)
    // Whether the rows offer "Send to Linear…": read afresh at every load,
    // never observed.
    Q_PROPERTY(bool linearConnected READ linearConnected NOTIFY loaded)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString sendingMessage READ sendingMessage NOTIFY sendingChanged)
    // Empty when there is none.
    Q_PROPERTY(QString sendResult READ sendResult NOTIFY sendResultChanged)
    Q_PROPERTY(QString sendError READ sendError NOTIFY sendErrorChanged)

public:
    using RequestGroup = OpenLoops::RequestGroup;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = &Clock::system();
        QLocale locale;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        // Linear is among the connected outside apps (a cached read, cheap).
        std::function<bool()> linearConnected;
        // Opens a Linear issue with the title and text; blocking, run off the
        // main thread. Returns the confirmation sentence, throws with the
        // sentence of the failure. Empty: no row offers sending.
        std::function<QString(const QString& title, const QString& text)> send;
        // Runs the reads, the tick and the send off the main thread (the
        // shared pool when empty).
        std::function<void(std::function<void()>)> background;
    };

    explicit OpenLoopsModel(Services services, QObject* parent = nullptr);
    ~OpenLoopsModel() override;

    const QString& query() const { return m_query; }
    void setQuery(const QString& query); // reloads
    bool showDone() const { return m_showDone; }
    void setShowDone(bool showDone); // reloads

    const std::vector<CommitmentRecord>& promises() const { return m_promises; }
    const std::vector<CommitmentRecord>& decisions() const { return m_decisions; }
    const std::vector<CommitmentRecord>& requests() const { return m_requests; }
    // Every group, in display order.
    const QList<RequestGroup>& requestGroups() const { return m_groups; }

    bool ready() const { return m_ready; }
    // The tab is on screen: its view shows it and its window is visible.
    bool shown() const { return m_shown && m_windowShown; }
    bool empty() const { return m_promises.empty() && m_decisions.empty() && m_requests.empty(); }
    QVariantList bucketList() const;
    bool hasRequestGroups() const { return !m_groups.isEmpty(); }
    QVariantList requestRowList() const;
    QVariantList decisionRowList() const;
    bool linearConnected() const;

    // The group whose confirmation is on screen.
    const std::optional<RequestGroup>& sendingGroup() const { return m_sending; }
    bool sending() const { return m_sending.has_value(); }
    QString sendingMessage() const;
    QString sendResult() const { return m_sendResult.value_or(QString()); }
    QString sendError() const { return m_sendError.value_or(QString()); }

    // Ticks or unticks a promise, then reloads whatever the write did.
    void setDone(const CommitmentRecord& promise, bool done);
    // Opens an issue for the group; returns at once, the notices follow.
    void send(const RequestGroup& group);

public slots:
    // Returns at once; the lists change when the reads end.
    void load();
    // For a commitment ticked on the phone: loads while the tab is on screen,
    // else nothing (the tab loads afresh when it comes back).
    void reloadIfShown();

public:
    // The tab came on screen: the search, the switch, the confirmation and
    // the notices start again from nothing, then the lists load.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // The window holding the tab was hidden or came back (the view's own
    // visibility does not follow its window). Back with the tab in view, the
    // tab is seen again and starts afresh as in `appear`.
    void setWindowShown(bool shown);
    // By index into `promises`.
    Q_INVOKABLE void setDone(int index, bool done);
    // By row of `requestRows`: opens the confirmation.
    Q_INVOKABLE void askToSend(int row);
    // The confirmation's Send: sends the group it presented.
    Q_INVOKABLE void confirmSend();
    // The confirmation went away, however.
    Q_INVOKABLE void dismissSend();

signals:
    void queryChanged();
    void showDoneChanged();
    void readyChanged();
    void emptyChanged();
    void promisesChanged();
    void decisionsChanged();
    void requestsChanged();
    void sendingChanged();
    void sendResultChanged();
    void sendErrorChanged();
    // A load's lists have landed (changed or not).
    void loaded();
    // A send has ended, well or not.
    void sent();

private:
    struct Lists {
        std::vector<CommitmentRecord> promises;
        std::vector<CommitmentRecord> decisions;
        std::vector<CommitmentRecord> requests;
    };

    std::shared_ptr<Database> database() const;
    void apply(Lists lists);
    void setReady();
    void setSendResult(std::optional<QString> result);
    void setSendError(std::optional<QString> error);

    Services m_services;
    QString m_query;
    bool m_showDone = false;
    bool m_ready = false;
    bool m_shown = false; // the view shows the tab
    bool m_windowShown = true;
    std::vector<CommitmentRecord> m_promises;
    std::vector<CommitmentRecord> m_decisions;
    std::vector<CommitmentRecord> m_requests;
    QList<RequestGroup> m_groups; // from m_requests, kept with them
    std::vector<OpenLoops::Bucket> m_buckets; // of m_promises at the last load
    std::optional<RequestGroup> m_sending;
    // What the confirmation presented: the sheet reports going away before
    // its Send, so the group must outlive `m_sending`.
    std::optional<RequestGroup> m_presented;
    std::optional<QString> m_sendResult;
    std::optional<QString> m_sendError;
    std::uint64_t m_loadNumber = 0; // the newest load started
};

} // namespace tavrik
