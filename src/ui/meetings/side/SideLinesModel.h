#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// Rows of the side panel's transcript: the committed lines, or the previews
// of what is still being heard. Each new list is compared with the last one
// row by row, so a translation arriving or a line appended changes only its
// own row and the list view keeps its place.
//
// Main thread.
class SideLinesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the side panel's model")
public:
    struct Row {
        QString key; // stable per line ("partial-you" for a preview)
        QString speaker; // empty: the same speaker goes on
        QString text;
        QString translation; // empty: none
        QString note; // "Translating…" and the like; empty: none

        bool operator==(const Row&) const = default;
    };

    enum Role {
        KeyRole = Qt::UserRole + 1,
        SpeakerRole,
        TextRole,
        TranslationRole,
        NoteRole,
    };
    Q_ENUM(Role)

    explicit SideLinesModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<Row>& rows);
    const QList<Row>& rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

} // namespace tavrik
