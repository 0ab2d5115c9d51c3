#pragma once

#include "database/LibraryStore.h"
#include "insights/PromptTexts.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace tavrik {

class Clock;
class Database;
class LocalModel;

// Writes the half-hour blocks of the user's day: with the chosen model when
// it can answer, else from the app names and window titles alone. Blocking
// while the model works: call it off the main thread. Any thread; two writes
// of one half hour at once cannot happen (the second gives nothing).
class LibraryWriter {
public:
    LibraryWriter(std::shared_ptr<Database> database, LocalModel& model, const Clock& clock, PromptTexts texts);

    std::optional<ActivityBlockRecord> writeBlock(const QDateTime& start);
    // At most `limit` blocks for the unwritten half hours of the last 48
    // hours, and only with a model that runs on this computer.
    void writeRecent(int limit);

    static QString systemPrompt(const QString& languageName, const QString& rulesSuffix);
    static QString blockShape();
    static QString clean(const QString& text, int maximum);
    static QString cleanProject(const QString& text);
    static QString cleanOrganizations(const QStringList& names, const QStringList& appNames);
    static bool keepOrganization(const QString& name, QSet<QString>& seen, const QSet<QString>& appWords);

private:
    std::shared_ptr<Database> m_database;
    LocalModel& m_model;
    const Clock& m_clock;
    PromptTexts m_texts;
    std::mutex m_busyMutex;
    QSet<qint64> m_busy;
};

} // namespace tavrik
