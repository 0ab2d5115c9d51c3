#pragma once

#include "models/AnswerModelStatus.h"
#include "models/ModelBackend.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

class LocalModel;

// The answering back ends as the model menu lists them, in a fixed order,
// with the chosen one checked; the chosen one's title says why it cannot
// answer when it cannot ("Claude, no key yet"), so a tick never reads as
// ready. A new choice announces only the rows whose check or title changed.
class ModelBackendsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Role { TitleRole = Qt::UserRole + 1, CurrentRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static ModelBackend backendAt(int row);
    static QString titleOf(ModelBackend backend);
    ModelBackend current() const { return m_current; }
    void setCurrent(ModelBackend backend, const QString& currentTitle);

private:
    ModelBackend m_current = ModelBackend::builtIn;
    QString m_currentTitle;
};

// The model menu of the search: which back end answers, whether it can answer
// now and why not, and the choice of another (written to the settings) or the
// settings' models page. It reads the answer model's status, the one every
// screen naming the model reads, and follows its changes; refresh() reads it
// again (each showing of the panel), for what the status cannot see.
//
// Main thread only.
class SearchModelMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool local READ local NOTIFY changed)
    // In place of the ask offers while nothing can answer.
    Q_PROPERTY(QString unavailableText READ unavailableText NOTIFY changed)
    // The model and the way to it, while it cannot answer: "Claude, no key
    // yet · Settings → Models"; empty once it can.
    Q_PROPERTY(QString notReadyLine READ notReadyLine NOTIFY changed)
    Q_PROPERTY(bool canOpenSettings READ canOpenSettings CONSTANT)
    Q_PROPERTY(ModelBackendsModel* backends READ backends CONSTANT)

public:
    struct Services {
        // The answer model's status; none: one of the menu's own over `model`.
        AnswerModelStatus* status = nullptr;
        LocalModel* model = nullptr; // none: nothing can answer
        // The settings' back end and its choice; empty: the built-in model, fixed.
        std::function<ModelBackend()> backend;
        std::function<void(ModelBackend)> setBackend;
        std::function<void()> openSettings;
    };

    SearchModelMenu(Services services, QObject* parent = nullptr);

    // A model can answer now.
    bool available() const { return m_status->canAnswer(); }
    // The back end, with why it cannot answer when it cannot.
    QString title() const { return m_status->summary(); }
    // Prompts stay on this computer.
    bool local() const { return m_status->isLocal(); }
    QString unavailableText() const;
    QString notReadyLine() const { return m_status->notReadyLine(); }
    bool canOpenSettings() const { return bool(m_services.openSettings); }
    ModelBackendsModel* backends() { return &m_backends; }

    // Chooses the back end of the menu's row `index`.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void openSettings();
    // Reads the back end and the model's readiness again.
    void refresh();

signals:
    void changed();

private:
    void statusChanged();

    Services m_services;
    AnswerModelStatus* m_status = nullptr;
    ModelBackendsModel m_backends;
};

} // namespace tavrik
