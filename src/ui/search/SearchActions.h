#pragma once

#include "common/Clock.h"
#include "database/SearchHit.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tavrik {

class AppLauncher;
class ClipboardWriter;
class Database;
class FileManager;
class SearchViewModel;
class SerialQueue;
class UrlOpener;

// What can be done to the selected result: open it where its kind allows
// (a web page, a local file, a meeting, else its app), show it in Rewind, its
// folder or its meeting, copy its whole text, pin it, note it, forget it.
// Pin and forget change the list at once and write on a queue of their own,
// in the order they were made; a forget the store refuses puts the memory
// back and says so in `notice`.
//
// Main thread only. The owner's list is changed through its hit operations.
class SearchActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)
    Q_PROPERTY(bool canNote READ canNote CONSTANT)

public:
    static constexpr int kCopyCharacters = 200000;
    static constexpr Clock::Duration kCopiedHintFor{2000};
    static inline const QString kForgetFailed = QStringLiteral("This memory could not be forgotten, so it is back in the list.");

    struct Services {
        std::function<std::shared_ptr<Database>()> database; // nothing while storage is closed
        Clock* clock = &Clock::system();
        std::function<void(std::function<void()>)> background;
        std::shared_ptr<UrlOpener> urls;
        std::shared_ptr<ClipboardWriter> clipboard;
        std::shared_ptr<FileManager> files;
        std::shared_ptr<AppLauncher> apps;
        std::function<void(std::int64_t meetingID)> openMeeting;
        std::function<void(const SearchHit&)> openRewind;
        std::function<void(const SearchHit& hit, const QString& headline, bool isNew,
                           std::function<void(std::int64_t, std::optional<QString>)> saved)>
            openNote;
    };

    SearchActions(SearchViewModel& search, Services services, QObject* parent = nullptr);
    ~SearchActions() override;

    // False when nothing was opened (the panel then stays).
    Q_INVOKABLE bool open();
    Q_INVOKABLE void reveal();
    Q_INVOKABLE void togglePin();
    Q_INVOKABLE void addNote();
    Q_INVOKABLE void forget();
    Q_INVOKABLE void copy();
    // Writes marked as ours, and notes the moment for the "Copied" hint.
    Q_INVOKABLE void copyToPasteboard(const QString& text);
    // Writes marked as ours, nothing more (the answer's copy).
    void writePasteboard(const QString& text);
    void openMeeting(const SearchHit& hit);

    // Only with a note window to open.
    bool canNote() const { return bool(m_services.openNote); }
    const std::optional<QDateTime>& copiedAt() const { return m_copiedAt; }
    // A sentence about an action that did not go through; empty when none.
    const QString& notice() const { return m_notice; }

    // Runs a store write after the ones made before it.
    void write(std::function<void()> work);
    // Waits until the writes are done (tests and quit).
    void waitForWrites();

signals:
    void noticeChanged();
    void copiedAtChanged();

private:
    std::shared_ptr<Database> database() const;
    // The selected hit when it is a capture: pins, notes and forgetting are
    // for captures only.
    std::optional<SearchHit> selectedCapture() const;
    void setNotice(const QString& notice);

    SearchViewModel& m_search; // the owner
    Services m_services;
    std::optional<QDateTime> m_copiedAt;
    QString m_notice;
    std::unique_ptr<SerialQueue> m_writes;
};

} // namespace tavrik
