#pragma once

#include "connectors/ConnectorKind.h"
#include "ui/search/ListRowsModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tavrik {

class SearchViewModel;
struct AppEntry;

// The memories an answer used, as the numbered chips under it. A new list
// changes only the rows that differ: moving the selection touches two.
class AnswerSourcesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { HitIDRole = Qt::UserRole + 1, TextRole, TooltipRole, BundleIDRole, SelectedRole };

    struct Chip {
        qint64 id = 0;
        QString text; // "1  Firefox · 9:41 AM"
        QString tooltip;
        QString bundleID;
        bool selected = false;

        bool operator==(const Chip&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setChips(QList<Chip> chips);
    const QList<Chip>& chips() const { return m_chips; }

signals:
    void countChanged();

private:
    QList<Chip> m_chips;
};

// The connected outside apps an answer can be sent to, in the fixed order of
// the connector kinds: roles `kind` (the index sendConfirmation and
// confirmedSend take) and `title`.
class SendTargetsModel : public ListRowsModel<std::pair<int, QString>> {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { KindRole = Qt::UserRole + 1, TitleRole };

    using ListRowsModel::ListRowsModel;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTargets(const QList<std::pair<int, QString>>& targets);

signals:
    void countChanged();
};

// The answer to a question asked from the search: the question, the answer
// once written, the memories it used, and what can be done with it (copy,
// paste back into the app in front, send to a connected app after a
// confirmation). The search view model starts asks and hands the outcome
// here; the hits the answer used are its results.
//
// Main thread only.
class SearchAnswer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(QString question READ questionText NOTIFY questionChanged)
    Q_PROPERTY(QString text READ plainText NOTIFY textChanged)
    Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY textChanged)
    Q_PROPERTY(bool answering READ answering NOTIFY answeringChanged)
    // Asking or answered: the block takes the top of the results.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(AnswerSourcesModel* sources READ sources CONSTANT)
    Q_PROPERTY(bool canPasteBack READ canPasteBack NOTIFY contextChanged)
    Q_PROPERTY(bool pasteTypes READ pasteTypes CONSTANT)
    Q_PROPERTY(QString frontAppName READ frontAppName NOTIFY contextChanged)
    Q_PROPERTY(QString modelTitle READ modelTitle NOTIFY contextChanged)
    Q_PROPERTY(bool modelLocal READ modelLocal NOTIFY contextChanged)
    // Read again with every answer: the connected set is not observable.
    Q_PROPERTY(SendTargetsModel* sendTargets READ sendTargets CONSTANT)
    Q_PROPERTY(QString sendResult READ sendResult NOTIFY sendResultChanged)

public:
    static constexpr int kSourceCount = 6;
    static inline const QString kSending = QStringLiteral("Sending…");
    static inline const QString kNoAnswerToSend = QStringLiteral("There is no answer to send.");

    struct Services {
        std::function<QString(ConnectorKind, const QString& title, const QString& text)> send;
        std::function<bool(ConnectorKind)> isConnected; // empty: none connected
        std::function<void(const QString&)> writePasteboard;
        // Puts the answer on the pasteboard, closes the panel, brings `front`
        // back and pastes into it when allowed; empty: no paste button.
        std::function<void(const QString& answer, const AppEntry& front)> pasteBack;
        std::function<void(std::function<void()>)> background;
        // False where the desktop lets no app type into another (Wayland):
        // the answer is only copied, and the button says so.
        bool pasteTypes = true;
    };

    SearchAnswer(SearchViewModel& search, Services services, QObject* parent = nullptr);

    const std::optional<QString>& text() const { return m_text; }
    void setText(const std::optional<QString>& text);
    bool answering() const { return m_answering; }
    bool shown() const { return m_answering || m_text; }
    void setAnswering(bool answering);
    const std::optional<QString>& question() const { return m_question; }
    void setQuestion(const QString& question);
    AnswerSourcesModel* sources() { return &m_sources; }
    SendTargetsModel* sendTargets() { return &m_sendTargets; }
    const QString& sendResult() const { return m_sendResult; }

    // The answer and its first five sources, as sent to an outside app.
    QString message() const;
    // Sends at once, on the calling thread; throws ConnectorError.
    QString send(ConnectorKind kind);

    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void selectSource(qint64 id);
    // The confirmation shown before sending: {title, message}.
    Q_INVOKABLE QVariantMap sendConfirmation(int kind) const;
    // Sends the answer after the confirmation; the outcome lands in sendResult.
    Q_INVOKABLE void confirmedSend(int kind);

signals:
    void questionChanged();
    void textChanged();
    void answeringChanged();
    void shownChanged();
    void contextChanged();
    void sendResultChanged();

private:
    QString questionText() const { return m_question.value_or(QString()); }
    QString plainText() const { return m_text.value_or(QString()); }
    bool hasAnswer() const { return m_text.has_value(); }
    bool canPasteBack() const;
    bool pasteTypes() const { return m_services.pasteTypes; }
    QString frontAppName() const;
    QString modelTitle() const;
    bool modelLocal() const;
    void updateSendTargets();
    void setSendResult(const QString& text);
    void updateSources();

    SearchViewModel& m_search; // the owner
    Services m_services;
    std::optional<QString> m_text;
    bool m_answering = false;
    std::optional<QString> m_question;
    QString m_sendResult;
    AnswerSourcesModel m_sources;
    SendTargetsModel m_sendTargets;
};

} // namespace tavrik
