#include "ui/connect/ProfileCardModel.h"

#include "common/Text.h"
#include "database/Database.h"
#include "database/HistoryStore.h"

#include <QVariantMap>

namespace tavrik {

ProfileCardModel::ProfileCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

bool ProfileCardModel::learns() const
{
    return m_services.learnsAboutUser.value();
}

void ProfileCardModel::setLearns(bool on)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_services.learnsAboutUser.store(on);
    emit settingsChanged();
    emit notesChanged();
}

QVariantList ProfileCardModel::notes() const
{
    QVariantList rows;
    for (const ProfileNote& note : m_notes)
        rows.append(QVariantMap{{QStringLiteral("id"), note.id ? QVariant::fromValue<qint64>(*note.id) : QVariant()},
                                {QStringLiteral("text"), note.text},
                                {QStringLiteral("source"), note.source}});
    return rows;
}

QString ProfileCardModel::emptyText() const
{
    if (!m_notes.isEmpty())
        return {};
    return learns() ? QStringLiteral("Nothing learned yet. Facts appear after the first digest.") : QStringLiteral("Learning is off.");
}

void ProfileCardModel::setDraft(const QString& draft)
{
    if (draft == m_draft)
        return;
    m_draft = draft;
    emit draftChanged();
}

QString ProfileCardModel::trimmedDraft() const
{
    qsizetype start = 0;
    qsizetype end = m_draft.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(m_draft.at(start)))
        ++start;
    while (end > start && blank(m_draft.at(end - 1)))
        --end;
    return m_draft.mid(start, end - start);
}

bool ProfileCardModel::canAdd() const
{
    return graphemeCount(trimmedDraft()) >= kShortestFact;
}

void ProfileCardModel::load()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    runStoreWork(
        m_services, this,
        [database] {
            try {
                return database->history().profileNotes();
            } catch (const std::exception&) {
                return QList<ProfileNote>();
            }
        },
        [this](QList<ProfileNote> notes) {
            m_notes = std::move(notes);
            emit notesChanged();
        });
}

void ProfileCardModel::add()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database || !canAdd())
        return;
    const QString text = trimmedDraft();
    setDraft({});
    runStoreWork(
        m_services, this,
        [database, text, clock = m_services.clock] {
            try {
                database->history().addProfileNote({text}, kTypedSource, *clock);
            } catch (const std::exception&) {
                // The reload shows what is stored.
            }
            return true;
        },
        [this](bool) { load(); });
}

void ProfileCardModel::forget(qint64 id)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const std::shared_ptr<Database> database = m_services.openDatabase();
    if (!database)
        return;
    runStoreWork(
        m_services, this,
        [database, id] {
            try {
                database->history().deleteProfileNote(id);
            } catch (const std::exception&) {
                // The reload shows what is stored.
            }
            return true;
        },
        [this](bool) { load(); });
}

void ProfileCardModel::noteSettingsChanged()
{
    emit settingsChanged();
    emit notesChanged();
}

} // namespace tavrik
