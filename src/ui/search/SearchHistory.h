#pragma once

#include "database/Records.h"
#include "ui/search/ListRowsModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class Clock;
class Database;

// Questions as chips, one role `question`.
class QuestionsModel : public ListRowsModel<QString> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search history")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { QuestionRole = Qt::UserRole + 1 };

    using ListRowsModel::ListRowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QStringList& questions() const { return rows(); }
    void setQuestions(const QStringList& questions);

signals:
    void countChanged();
};

// What the search panel reads of the user's history each time it shows: the
// questions asked lately (offered again beside the examples), the latest
// digest, the facts learnt about the user, and how many days the memory
// reaches back. The reads run off the main thread; each failed read leaves
// its part as it was.
//
// Main thread only.
class SearchHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(QuestionsModel* examples READ examples CONSTANT)
    Q_PROPERTY(QuestionsModel* recentQuestions READ recentQuestions CONSTANT)
    Q_PROPERTY(QString memoryText READ memoryText NOTIFY memoryDaysChanged)

public:
    static inline const QStringList kExampleQuestions{
        QStringLiteral("What did I work on yesterday?"), QStringLiteral("Summarize my last meeting"),
        QStringLiteral("Which links did I open today?"), QStringLiteral("Draft my standup"),
        QStringLiteral("Who did I talk to this week?"),  QStringLiteral("What did I decide about pricing?"),
    };

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = nullptr;
        std::function<void(std::function<void()>)> background;
        // Runs a store write in order with the panel's other writes.
        std::function<void(std::function<void()>)> write;
    };

    SearchHistory(Services services, QObject* parent = nullptr);

    // Reads it all again (the panel shows).
    void load();
    Q_INVOKABLE void clearAskHistory();

    QuestionsModel* recentQuestions() { return &m_questions; }
    QStringList recentQuestionTexts() const { return m_questions.questions(); }
    const std::optional<DigestRecord>& latestDigest() const { return m_latestDigest; }
    const QStringList& knownFacts() const { return m_knownFacts; }
    const std::optional<int>& memoryDays() const { return m_memoryDays; }
    // "12 days of memory"; empty with nothing remembered.
    QString memoryText() const;

signals:
    void recentQuestionsChanged();
    void latestDigestChanged();
    void knownFactsChanged();
    void memoryDaysChanged();

private:
    QuestionsModel* examples() { return &m_examples; }
    void setRecentQuestions(const QStringList& questions);

    Services m_services;
    QuestionsModel m_examples;
    QuestionsModel m_questions;
    std::optional<DigestRecord> m_latestDigest;
    QStringList m_knownFacts;
    std::optional<int> m_memoryDays;
};

} // namespace tavrik
