#pragma once

#include "ui/home/HomeModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// The home model's turns as a list model for the chat's conversation. Rows
// follow the turns by id: on every change of the turns it removes the turns
// that went, inserts the new ones and reports only the rows whose turn
// changed, so a view keeps the delegates (and what is typed in them) of
// every turn still there. The texts are made here: the window's label, the
// question's time, the answer as rich text, the first eight sources' chips
// and the actions with their buttons' texts.
//
// Main thread, like the home model it watches.
class ChatTurnsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat page's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int kMaxSources = 8;

    enum Role {
        IdRole = Qt::UserRole + 1,
        QuestionRole,
        HasWindowRole,
        WindowTextRole,
        PendingRole,
        AnsweredRole,
        AnswerRole, // as stored, for copying
        AnswerHtmlRole,
        TimeTextRole,
        // Up to eight maps of chipText, accessibleLabel, bundleID.
        SourcesRole,
        ProposingRole,
        // Maps of id, kind (ActionKind), symbol, appName, to, buttonText,
        // title, body, status (ActionStatus) and statusText.
        ActionsRole,
    };

    enum class ActionKind {
        App = int(ChatAction::Target::Kind::app),
        Email = int(ChatAction::Target::Kind::email),
        Copy = int(ChatAction::Target::Kind::copy),
    };
    Q_ENUM(ActionKind)
    enum class ActionStatus {
        Proposed = int(ChatAction::Status::Kind::proposed),
        Sending = int(ChatAction::Status::Kind::sending),
        Done = int(ChatAction::Status::Kind::done),
        Failed = int(ChatAction::Status::Kind::failed),
    };
    Q_ENUM(ActionStatus)

    explicit ChatTurnsModel(HomeModel* home, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_turns.size()); }
    // The turn shown in `row`, or nothing.
    const ChatTurn* turn(int row) const;

signals:
    void countChanged();

private:
    void follow();

    QPointer<HomeModel> m_home;
    QList<ChatTurn> m_turns;
};

} // namespace tavrik
