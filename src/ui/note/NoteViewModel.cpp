#include "ui/note/NoteViewModel.h"

#include "common/Log.h"
#include "common/MainThread.h"
#include "database/CaptureStore.h"
#include "database/Database.h"

#include <QPointer>

namespace tavrik {

namespace {
// The user waits on both: ahead of queued background work in the pool.
constexpr int kUserInitiated = 1;
} // namespace

NoteViewModel::NoteViewModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

NoteViewModel::~NoteViewModel() = default;

void NoteViewModel::setText(const QString& text)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    m_edited = true;
    applyText(text);
}

void NoteViewModel::applyText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void NoteViewModel::showMoment(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew)
{
    if (m_captureID != captureID) {
        m_captureID = captureID;
        emit captureIDChanged();
    }
    if (m_appName != appName) {
        m_appName = appName;
        emit appNameChanged();
    }
    if (m_headline != headline) {
        m_headline = headline;
        emit headlineChanged();
    }
    if (m_isNew != isNew) {
        m_isNew = isNew;
        emit isNewChanged();
    }
}

void NoteViewModel::open(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    showMoment(captureID, appName, headline, isNew);
    const std::uint64_t opening = ++m_opening;
    m_edited = false;
    m_loaded = false;
    // The previous moment's note never shows, not even until the read returns.
    applyText(QString());
    emit opened();

    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database) {
        m_loaded = true;
        return;
    }
    QPointer<NoteViewModel> self(this);
    runInBackground(
        m_services.background,
        [self, database, captureID, opening] {
            std::optional<QString> note;
            try {
                note = database->captures().note(captureID);
            } catch (const std::exception& error) {
                // Shown as no note; the window has no place for the failure.
                qCWarning(lcApp) << "Reading a note failed:" << error.what();
            }
            runOnMain(self, [self, opening, note = std::move(note)] {
                if (self->m_opening != opening)
                    return; // pointed at another moment meanwhile
                self->m_loaded = true;
                if (!self->m_edited)
                    self->applyText(note.value_or(QString()));
            });
        },
        kUserInitiated);
}

std::uint64_t NoteViewModel::openPending(const QString& appName, const QString& headline)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    showMoment(0, appName, headline, true);
    const std::uint64_t opening = ++m_opening;
    m_pending = opening;
    m_edited = false;
    m_loaded = true; // a new moment has no note to read
    applyText(QString());
    emit opened();
    return opening;
}

void NoteViewModel::attach(std::uint64_t opening, std::int64_t captureID)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_held && m_held->first == opening) {
        const std::optional<QString> note = std::exchange(m_held, std::nullopt)->second;
        write(captureID, note, m_onSaved);
    }
    if (m_pending != opening || m_opening != opening)
        return;
    m_pending = 0;
    if (m_captureID != captureID) {
        m_captureID = captureID;
        emit captureIDChanged();
    }
}

void NoteViewModel::drop(std::uint64_t opening)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    if (m_held && m_held->first == opening)
        m_held.reset();
    if (m_pending != opening)
        return;
    m_pending = 0;
    if (m_opening == opening)
        dismiss();
}

void NoteViewModel::save()
{
    TAVRIK_ASSERT_MAIN_THREAD();
    const QString trimmed = m_text.trimmed();
    const std::optional<QString> note = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (m_captureID == 0 && m_pending == m_opening && m_pending != 0) {
        // The moment is still being stored; its row gets the note then.
        m_held = std::pair(m_opening, note);
        return;
    }
    // Before the stored note arrived and untouched, the empty field is not
    // the user's wish: saving it would clear the note they never saw.
    if (m_captureID == 0 || (!m_loaded && !m_edited))
        return;
    // The opener of this moment hears of it, even when another opens meanwhile.
    write(m_captureID, note, m_onSaved);
}

void NoteViewModel::write(std::int64_t captureID, const std::optional<QString>& note, const SavedFunction& saved)
{
    const std::shared_ptr<Database> database = m_services.database ? m_services.database() : nullptr;
    if (!database)
        return;
    QPointer<NoteViewModel> self(this);
    runInBackground(
        m_services.background,
        [self, database, id = captureID, note, saved] {
            try {
                database->captures().setNote(id, note);
            } catch (const std::exception& error) {
                qCWarning(lcApp) << "The note was not stored:" << error.what();
                return;
            }
            if (saved)
                runOnMain(self, [saved, id, note] { saved(id, note); });
        },
        kUserInitiated);
}

void NoteViewModel::submit()
{
    save();
    dismiss();
}

void NoteViewModel::dismiss()
{
    if (m_services.close)
        m_services.close();
}

} // namespace tavrik
