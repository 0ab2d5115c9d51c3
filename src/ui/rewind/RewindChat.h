#pragma once

#include "database/SearchHit.h"
#include "ui/rewind/DateSpan.h"
#include "ui/search/SearchViewModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Database;

// One question about a stretch and its answer.
struct RewindTurn {
    QUuid id;
    QString question; // trimmed
    std::optional<QString> answer; // nothing while pending
    QList<SearchHit> memories; // what the answer rests on
    // The stretch picked when asking, then the window the engine used.
    std::optional<DateSpan> window;

    bool operator==(const RewindTurn&) const = default;
};

// The side chat's turns, one row each: a question adds a row, its answer
// changes only that row.
class RewindThread : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the side chat")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        QuestionRole = Qt::UserRole + 1,
        AnswerRole, // null while pending
        PendingRole,
        // id, capturedAt, bundleID, appName, windowTitle, url, snippet each
        MemoriesRole,
        WindowStartRole,
        WindowEndRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_turns.size()); }
    const QList<RewindTurn>& turns() const { return m_turns; }
    void append(const RewindTurn& turn);
    // The turn with the same id takes the new value; false when it is gone.
    bool replace(const RewindTurn& turn);
    void clear();

signals:
    void countChanged();

private:
    QList<RewindTurn> m_turns;
};

// The side panel's chat: questions about the picked stretch (or everything)
// answered from memory, one at a time, and a skill written from the stretch.
// Timeline state it needs comes through its hooks.
//
// Main thread only; the engine and the skill builder run on `background` and
// their results come back while this part exists.
class RewindChat : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the timeline model")
    Q_PROPERTY(RewindThread* thread READ thread CONSTANT)
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)
    // The panel's search field holds words to look for.
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY hasQueryChanged)
    Q_PROPERTY(bool buildingSkill READ buildingSkill NOTIFY buildingSkillChanged)
    Q_PROPERTY(QString lastSkillName READ lastSkillNameText NOTIFY lastSkillNameChanged)
    Q_PROPERTY(bool canBuildSkills READ canBuildSkills CONSTANT)

public:
    static constexpr int kAskSeeds = 8;
    static inline const QString kNoModelAnswer =
        QStringLiteral("The local model is not available. Pick one in Settings → Models.");

    using AskFunction = std::function<AskEngine::Outcome(const QString& question, const std::optional<AskEngine::Window>& window,
                                                         const QList<SearchHit>& seeds, Database& database, const QStringList& notes)>;
    // Builds a skill from the stretch's activity and stores it; the name of
    // the stored skill, or nothing when none came of it. Off the main thread.
    using SkillBuildFunction = std::function<std::optional<QString>(Database& database, const QDateTime& start, const QDateTime& end)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<void(std::function<void()>)> background; // empty: the global thread pool
        AskFunction ask; // off the main thread
        std::function<bool()> learnsAboutUser; // on when unset
        SkillBuildFunction buildSkill; // empty: no skills from Rewind
    };
    struct Hooks {
        std::function<std::optional<DateSpan>()> selection; // the picked stretch
        std::function<void(const SearchHit&)> open; // shows a hit's moment
        std::function<void()> asked; // a question went out: the panel opens
    };

    RewindChat(Services services, SearchViewModel& search, Hooks hooks, QObject* parent = nullptr);

    RewindThread* thread() const { return m_thread; }
    const QList<RewindTurn>& turns() const { return m_thread->turns(); }
    bool asking() const { return m_asking; }
    bool hasQuery() const;
    bool buildingSkill() const { return m_buildingSkill; }
    const std::optional<QString>& lastSkillName() const { return m_lastSkillName; }
    bool canBuildSkills() const { return bool(m_services.buildSkill); }

    // Adds the question as a pending turn and asks the engine with the first
    // hits of the panel's search as seeds; blank questions, or one while
    // another is out, are ignored.
    Q_INVOKABLE void ask(const QString& question);
    Q_INVOKABLE void clearThread();
    Q_INVOKABLE void buildSkill();
    // open(hit:) for a result of the side panel's search, by its id, and for
    // a memory an answer rests on.
    Q_INVOKABLE void openHit(qint64 id);
    Q_INVOKABLE void openMemory(int turn, int memory);
    // An answer as rich text: the text HTML-escaped, then inline **bold**,
    // *italic*, `code` and [label](address) links, the latter only for http
    // and https addresses (others stay as text).
    Q_INVOKABLE static QString answerHtml(const QString& answer);

signals:
    void askingChanged();
    void hasQueryChanged();
    void buildingSkillChanged();
    void lastSkillNameChanged();

private:
    void setAsking(bool asking);
    void setBuildingSkill(bool building);
    void setLastSkillName(const std::optional<QString>& name);
    QString lastSkillNameText() const { return m_lastSkillName.value_or(QString()); }
    std::shared_ptr<Database> database() const;

    Services m_services;
    SearchViewModel& m_search;
    Hooks m_hooks;
    RewindThread* const m_thread;
    bool m_asking = false;
    bool m_hadQuery = false; // hasQueryChanged only on a change
    bool m_buildingSkill = false;
    std::optional<QString> m_lastSkillName;
};

} // namespace tavrik
