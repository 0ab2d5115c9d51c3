#include "ui/design/ViewBuilder.h"

#include "common/Log.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tavrik::ViewBuilder {

namespace {

const QString kComponents = QStringLiteral("tavrik.viewComponents");

// An object a view's factory made for that one view.
QObject* madeForView(const QVariant& value)
{
    QObject* object = value.value<QObject*>();
    return object && !object->parent() && QQmlEngine::objectOwnership(object) == QQmlEngine::JavaScriptOwnership ? object : nullptr;
}

// The compiled type, kept under the engine so it goes with it.
QQmlComponent& component(QQmlEngine& engine, const QString& module, const QString& type)
{
    auto* components = engine.findChild<QObject*>(kComponents, Qt::FindDirectChildrenOnly);
    if (!components) {
        components = new QObject(&engine);
        components->setObjectName(kComponents);
    }
    const QString key = module + u' ' + type;
    if (auto* made = components->findChild<QQmlComponent*>(key, Qt::FindDirectChildrenOnly))
        return *made;
    auto* made = new QQmlComponent(&engine, components);
    made->setObjectName(key);
    // Qt 6.4 cannot make a type of a module by name, so a one-line document does.
    made->setData(QStringLiteral("import %1\n%2 {}\n").arg(module, type).toUtf8(), QUrl());
    return *made;
}

} // namespace

QQuickItem* make(QQmlEngine& engine, const QString& module, const QString& type, const QVariantMap& properties, QObject* parent,
                 Ownership ownership)
{
    auto* window = qobject_cast<QQuickWindow*>(parent);
    QQuickItem* parentItem = window ? window->contentItem() : qobject_cast<QQuickItem*>(parent);
    QQmlContext* context = parentItem && !window ? qmlContext(parentItem) : nullptr;

    QQmlComponent& made = component(engine, module, type);
    // Creating from a component that failed to load crashes in Qt 6.4.
    QObject* object = made.isReady() ? made.createWithInitialProperties(properties, context) : nullptr;
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item) {
        qCWarning(lcWindows, "%s %s cannot be built: %s", qUtf8Printable(module), qUtf8Printable(type),
                  object ? "it is not an item" : qUtf8Printable(made.errorString()));
        delete object;
        for (const QVariant& value : properties) {
            if (QObject* owned = madeForView(value))
                owned->deleteLater();
        }
        return nullptr;
    }

    for (const QVariant& value : properties) {
        if (QObject* owned = madeForView(value))
            owned->setParent(item);
    }
    if (ownership == Ownership::javaScript) {
        QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
    } else {
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        if (parent)
            item->setParent(parent);
    }
    if (parentItem)
        item->setParentItem(parentItem);
    if (window) {
        // The window's own size: its content item takes it only once shown.
        const auto fill = [item, window] { item->setSize(window->size()); };
        QObject::connect(window, &QWindow::widthChanged, item, fill);
        QObject::connect(window, &QWindow::heightChanged, item, fill);
        fill();
    }
    return item;
}

} // namespace tavrik::ViewBuilder
