#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

class SearchViewModel;

// The selected result in more detail, as the preview pane shows it: its
// frame or file, where and when it was seen, its badge, and the keys that act
// on it with what each does now. Follows the search's selection.
//
// Main thread only.
class SearchPreview : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the search view model")
    // {present, id, bundleID, appName, windowTitle, badge, address, time,
    // frame, file, pictureTooltip, hints: [{keys, label}]}; only present,
    // frame, file and pictureTooltip without a selection.
    Q_PROPERTY(QVariantMap hit READ hit NOTIFY hitChanged)

public:
    explicit SearchPreview(SearchViewModel& search, QObject* parent = nullptr);

    QVariantMap hit() const;
    // The picture was clicked: the moment in Rewind, the file in its folder,
    // or the meeting.
    Q_INVOKABLE void reveal();

signals:
    void hitChanged();

private:
    SearchViewModel& m_search; // the owner
};

} // namespace tavrik
