#pragma once

#include "database/TimelineEntry.h"
#include "ui/rewind/DateSpan.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AppLauncher;
class Database;
class RetentionManager;
class UrlOpener;

// The actions on the moment Rewind shows, and on the picked stretch: forget,
// pin, note, and open the page or app it came from. Which moment is shown and
// what moving on means come through its hooks.
//
// Main thread only; deletions and pin writes run on `background`.
class RewindMoment : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the timeline model")
    Q_PROPERTY(bool currentPinned READ currentPinned NOTIFY currentPinnedChanged)
    Q_PROPERTY(QString currentNote READ currentNoteText NOTIFY currentNoteChanged)
    Q_PROPERTY(bool canNote READ canNote CONSTANT)
    Q_PROPERTY(bool canOpenApp READ canOpenApp CONSTANT)
    Q_PROPERTY(QString sourceAddress READ sourceAddressText NOTIFY sourceAddressChanged)

public:
    static inline const QString kEditNote = QStringLiteral("Edit note");
    static inline const QString kAddNote = QStringLiteral("Add a note");

    // Points the note window at a moment and shows it; `saved` gets the
    // capture id and the note as saved (nothing when emptied).
    using OpenNoteFunction = std::function<void(std::int64_t captureID, const QString& appName, const QString& headline, bool isNew,
                                                std::function<void(std::int64_t, std::optional<QString>)> saved)>;

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        std::function<void(std::function<void()>)> background; // empty: the global thread pool
        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<AppLauncher> apps;
        OpenNoteFunction openNote; // empty: no notes
        std::function<RetentionManager*()> retention; // nothing while storage is closed
    };
    struct Hooks {
        std::function<std::optional<TimelineEntry>()> shown;
        std::function<std::optional<DateSpan>()> selection;
        std::function<void()> forgotMoment; // the shown moment is gone: move on
        std::function<void()> forgettingSelection; // before the stretch is deleted
        std::function<void()> forgotSelection; // after: load again
    };

    RewindMoment(Services services, Hooks hooks, QObject* parent = nullptr);

    bool currentPinned() const { return m_currentPinned; }
    const std::optional<QString>& currentNote() const { return m_currentNote; }
    // Only with a note window to open.
    bool canNote() const { return bool(m_services.openNote); }
    // Only where the desktop lets us bring another app forward (not Wayland).
    bool canOpenApp() const;
    // The shown moment's stored pin and note, read when it was shown.
    void setMarks(bool pinned, const std::optional<QString>& note);
    // The shown moment changed; its address may have.
    void shownChanged() { emit sourceAddressChanged(); }

    Q_INVOKABLE void forgetMoment();
    Q_INVOKABLE void forgetSelection();
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void editNote();
    // The web page the shown moment came from (http or https only), for the
    // view to show before anything opens; nothing when it has none.
    std::optional<QUrl> sourceAddress() const;
    // Opens the page the user was shown and confirmed, only while it is
    // still the shown moment's http(s) address; a moment without one brings
    // its app forward, starting it when needed.
    void openSource(const std::optional<QUrl>& confirmed);
    Q_INVOKABLE void openSource(const QString& confirmed);
    // A link from the screen's text or an answer, once the user saw the full
    // address and confirmed it; only http and https addresses open.
    Q_INVOKABLE bool openLink(const QString& confirmed);
    Q_INVOKABLE static bool isOpenableLink(const QString& address);

signals:
    void currentPinnedChanged();
    void currentNoteChanged();
    void sourceAddressChanged();

private:
    void setCurrentPinned(bool pinned);
    void setCurrentNote(const std::optional<QString>& note);
    QString currentNoteText() const { return m_currentNote.value_or(QString()); }
    QString sourceAddressText() const;
    std::shared_ptr<Database> database() const;

    Services m_services;
    Hooks m_hooks;
    bool m_currentPinned = false;
    std::optional<QString> m_currentNote;
    struct PinWrites;
    std::shared_ptr<PinWrites> m_pinWrites; // shared with the pin writes still running
};

} // namespace tavrik
