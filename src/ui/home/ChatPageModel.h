#pragma once

#include "database/SearchHit.h"
#include "models/AnswerModelStatus.h"
#include "ui/home/ChatTurnsModel.h"
#include "ui/home/HomeModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// Where a numbered source under an answer leads. An indexed document opens
// in its own app only when its address is a file: URL of an existing regular
// file that lies, symlinks resolved, inside one of the indexed folders and is
// neither executable nor a .desktop launcher: the address comes from the
// store, and opening anything else would run or reveal what the user never
// indexed. Every other document, like every other moment, opens in Rewind.
struct SourceDestination {
    enum class Kind { file, meetings, rewind };
    Kind kind = Kind::rewind;
    QUrl file; // the checked file, symlinks resolved
};
SourceDestination sourceDestination(const SearchHit& hit, const QStringList& indexedFolders);

// What the chat page needs besides the home model: its turns as a list
// model, the line that names the model answering, opening a source, copying
// and the calls of the action cards. The app makes one over its one home
// model and hands it to the page.
//
// Main thread.
class ChatPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app over its home model")
    Q_PROPERTY(tavrik::HomeModel* home READ home CONSTANT)
    Q_PROPERTY(tavrik::ChatTurnsModel* turns READ turns CONSTANT)
    Q_PROPERTY(bool lastPending READ lastPending NOTIFY lastPendingChanged)
    Q_PROPERTY(QString rangeText READ rangeText NOTIFY rangeTextChanged)
    Q_PROPERTY(QString modelLineText READ modelLineText NOTIFY modelLineChanged)
    Q_PROPERTY(QString modelLineSymbol READ modelLineSymbol NOTIFY modelLineChanged)
    // A cloud model answers: the question leaves the computer.
    Q_PROPERTY(bool modelLineWarning READ modelLineWarning NOTIFY modelLineChanged)
    // Nothing can answer and the models page can be opened from the line.
    Q_PROPERTY(bool offersModelSettings READ offersModelSettings NOTIFY modelLineChanged)

public:
    static inline const QString kNoModel = QStringLiteral("No model yet \u00B7 pick one in the search panel");
    static inline const QString kLocalSuffix = QStringLiteral(" \u00B7 on this computer");
    static inline const QString kCloudSuffix = QStringLiteral(" \u00B7 your key, leaves this computer");

    struct Services {
        // The chosen model's back end runs here, and its short name.
        std::function<bool()> modelIsLocal;
        std::function<QString()> modelDisplayName;
        // Where sources lead.
        std::function<void(const QUrl&)> openUrl;
        std::function<void()> showMeetings;
        std::function<void(const SearchHit&)> showRewindAt;
        // Puts text on the clipboard; the application's clipboard, marked as
        // our own so the clipboard history leaves it alone, when empty.
        std::function<void(const QString&)> copy;
        // Which model answers and why it cannot; none: the home model's
        // availability alone, with kNoModel.
        AnswerModelStatus* answerModel = nullptr;
        std::function<void()> openModelSettings = {}; // none: the line offers no button
    };

    ChatPageModel(HomeModel* home, Services services, QObject* parent = nullptr);

    HomeModel* home() const { return m_home; }
    ChatTurnsModel* turns() const { return m_turns; }
    bool lastPending() const { return m_lastPending; }
    QString rangeText() const;
    QString modelLineText() const { return m_modelLineText; }
    QString modelLineSymbol() const { return m_modelLineSymbol; }
    bool modelLineWarning() const { return m_modelLineWarning; }
    bool offersModelSettings() const { return m_offersModelSettings; }
    Q_INVOKABLE void openModelSettings();

    // Reads the model choice again; the page calls it when it is drawn.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE QDateTime now() const;

    Q_INVOKABLE void openSource(int turnRow, int sourceIndex);
    Q_INVOKABLE void copyAnswer(int turnRow);
    Q_INVOKABLE void copyText(const QString& text);
    // Links in an answer: only web addresses open.
    Q_INVOKABLE bool isOpenableLink(const QString& link) const;
    Q_INVOKABLE void openLink(const QString& link);

    // The action cards' calls, by the turn's and the action's ids.
    Q_INVOKABLE void editActionTitle(const QString& turnID, const QString& actionID, const QString& title);
    Q_INVOKABLE void editActionBody(const QString& turnID, const QString& actionID, const QString& body);
    Q_INVOKABLE void dismissAction(const QString& turnID, const QString& actionID);
    Q_INVOKABLE void sendAction(const QString& turnID, const QString& actionID);

signals:
    void lastPendingChanged();
    void rangeTextChanged();
    void modelLineChanged();

private:
    void updateLastPending();

    HomeModel* const m_home;
    Services m_services;
    ChatTurnsModel* const m_turns;
    bool m_lastPending = false;
    QString m_modelLineText;
    QString m_modelLineSymbol;
    bool m_modelLineWarning = false;
    bool m_offersModelSettings = false;
};

} // namespace tavrik
