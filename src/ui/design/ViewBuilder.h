#pragma once

#include <QString>
#include <QVariantMap>

class QObject;
class QQmlEngine;
class QQuickItem;

namespace tavrik {

// Builds every window's, panel's and page's view: a QML type of one of the
// application's modules ("Tavrik.Home", "ChatPage") made with the initial
// values of its required properties, placed and owned in one way for all.
//
// A property value that is a QObject with no parent and JavaScript ownership
// was made for this one view: it becomes the view's child and goes with it,
// or is deleted when the view cannot be built.
//
// Compiled types are kept per engine, so a view built again (a page shown
// once more, a settings card) skips the compile. Failures are logged with the
// module and type and return null. Main thread.
namespace ViewBuilder {

// Who deletes the view.
enum class Ownership {
    // Its QObject parent: the window or the parent item given, or with
    // neither the caller.
    parent,
    // The QML that asked for it (an invokable's result); it has no QObject
    // parent and is collected once nothing refers to it.
    javaScript,
};

// `parent` is where the view goes: a QQuickWindow (the view fills its
// content and follows its size), a QQuickItem (the view's parent item; the
// view is made in the item's QML context), or null.
QQuickItem* make(QQmlEngine& engine, const QString& module, const QString& type, const QVariantMap& properties, QObject* parent,
                 Ownership ownership = Ownership::parent);

} // namespace ViewBuilder

} // namespace tavrik
