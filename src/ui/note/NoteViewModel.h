#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tavrik {

class Database;

// The note of one remembered moment, as the note window edits it. One model
// lives for the process and every opener points it at its moment: `open`,
// then `setOnSaved`, then the window is shown.
//
// The read of the stored note and the write run off the main thread; their
// results come back on it. A read is applied only to the opening that asked
// for it, and only while nothing was typed since: a late read never replaces
// another moment's note or the user's words. `onSaved` hears of a note only
// once the store has committed it, with the value stored; with no store or a
// failed write it hears nothing, so no opener shows a note that was not kept.
// Main thread.
class NoteViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window layer")
    Q_PROPERTY(qint64 captureID READ captureID NOTIFY captureIDChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY appNameChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString headline READ headline NOTIFY headlineChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY isNewChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY isNewChanged)
    Q_PROPERTY(QString dismissTitle READ dismissTitle NOTIFY isNewChanged)
public:
    // The saved capture id and the note as stored (nothing when cleared).
    using SavedFunction = std::function<void(std::int64_t captureID, std::optional<QString> note)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        // Runs store work off the main thread; the shared pool when empty.
        std::function<void(std::function<void()>)> background;
        // Hides the window; nothing is saved by it.
        std::function<void()> close;
    };

    static inline const QString kDefaultHeadline = QStringLiteral("Remembered");
    static inline const QString kNewPlaceholder = QStringLiteral("What is this about? (optional)");
    static inline const QString kPlaceholder = QStringLiteral("Note");

    explicit NoteViewModel(Services services, QObject* parent = nullptr);
    ~NoteViewModel() override;

    std::int64_t captureID() const { return m_captureID; }
    const QString& appName() const { return m_appName; }
    const QString& text() const { return m_text; }
    // The user's words: from here on the stored note no longer replaces them.
    void setText(const QString& text);
    const QString& headline() const { return m_headline; }
    bool isNew() const { return m_isNew; }
    QString placeholder() const { return m_isNew ? kNewPlaceholder : kPlaceholder; }
    QString dismissTitle() const { return m_isNew ? QStringLiteral("Skip") : QStringLiteral("Cancel"); }

    // Points the model at a moment and reads its note; does not show the window.
    void open(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew);
    // Points the model at a moment still being stored (a new one, with no
    // note yet), so the window can show while the screen is read; answers
    // the opening for attach() and drop(). A note saved before the moment is
    // stored is held and written once attach() names it.
    std::uint64_t openPending(const QString& appName, const QString& headline);
    // The pending moment of `opening` is stored as `captureID`.
    void attach(std::uint64_t opening, std::int64_t captureID);
    // The pending moment of `opening` was not stored: a held note goes, and
    // the window closes if it still shows that moment.
    void drop(std::uint64_t opening);
    // Every opener sets it, so a save never reaches an earlier opener.
    void setOnSaved(SavedFunction saved) { m_onSaved = std::move(saved); }

    // Stores the trimmed text (nothing when blank) as the moment's note.
    Q_INVOKABLE void save();
    // Return and the Save button: save, then close.
    Q_INVOKABLE void submit();
    // Skip, Cancel: close without saving.
    Q_INVOKABLE void dismiss();

signals:
    void captureIDChanged();
    void appNameChanged();
    void textChanged();
    void headlineChanged();
    void isNewChanged();
    // Each open: the view moves the focus to the field.
    void opened();

private:
    // The moment the window names; each property changes only when it differs.
    void showMoment(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew);
    void applyText(const QString& text);

    Services m_services;
    std::int64_t m_captureID = 0;
    QString m_appName;
    QString m_text;
    QString m_headline = kDefaultHeadline;
    bool m_isNew = true;
    SavedFunction m_onSaved;
    // Which opening a read belongs to; a read of an earlier one is dropped.
    std::uint64_t m_opening = 0;
    bool m_loaded = false; // the stored note arrived for this opening
    bool m_edited = false; // typed since this opening
    std::uint64_t m_pending = 0; // the opening whose moment is still being stored
    // A note saved for a pending moment, until the moment is stored: its
    // opening and the note (nothing when cleared).
    std::optional<std::pair<std::uint64_t, std::optional<QString>>> m_held;
    void write(std::int64_t captureID, const std::optional<QString>& note, const SavedFunction& saved);
};

} // namespace tavrik
