#pragma once

#include "models/ModelBackend.h"

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

class LocalModel;

// The answering back ends as the model menu lists them, in a fixed order,
// with the chosen one checked. A new choice announces only the two rows whose
// check changed.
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
    void setCurrent(ModelBackend backend);

private:
    ModelBackend m_current = ModelBackend::builtIn;
};

// The model menu of the search: which back end answers, whether it can answer
// now, and the choice of another (written to the settings) or the settings'
// models page. Whether a model can answer is not observable, so the owner
// asks for a refresh each time the panel shows and when the settings change
// the back end elsewhere.
//
// Main thread only.
class SearchModelMenu : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool local READ local NOTIFY changed)
    Q_PROPERTY(ModelBackendsModel* backends READ backends CONSTANT)

public:
    struct Services {
        LocalModel* model = nullptr; // none: nothing can answer
        // The settings' back end and its choice; empty: the built-in model, fixed.
        std::function<ModelBackend()> backend;
        std::function<void(ModelBackend)> setBackend;
        std::function<void()> openSettings;
    };

    SearchModelMenu(Services services, QObject* parent = nullptr);

    // A model can answer now.
    bool available() const;
    QString title() const { return ModelBackendsModel::titleOf(current()); }
    // Prompts stay on this computer.
    bool local() const { return isLocal(current()); }
    ModelBackendsModel* backends() { return &m_backends; }

    // Chooses the back end of the menu's row `index`.
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void openSettings();
    // Reads the back end and the model's readiness again.
    void refresh();

signals:
    void changed();

private:
    ModelBackend current() const;

    Services m_services;
    ModelBackendsModel m_backends;
};

} // namespace tavrik
