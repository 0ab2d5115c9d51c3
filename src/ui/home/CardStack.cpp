#include "ui/home/CardStack.h"

#include "common/MainThread.h"
#include "ui/design/ViewBuilder.h"

#include <QQmlEngine>
#include <QQuickItem>

namespace tavrik {

CardStack::CardStack(QList<Card> cards, QObject* parent)
    : QObject(parent)
    , m_cards(std::move(cards))
{
}

CardStack::~CardStack()
{
    // Models made for cards that were never built have no other owner.
    for (const Card& card : std::as_const(m_cards)) {
        for (const QVariant& value : card.properties) {
            QObject* object = value.value<QObject*>();
            if (object && !object->parent() && QQmlEngine::objectOwnership(object) == QQmlEngine::JavaScriptOwnership)
                delete object;
        }
    }
}

int CardStack::build(QQuickItem* column)
{
    TAVRIK_ASSERT_MAIN_THREAD();
    QQmlEngine* engine = column ? qmlEngine(column) : nullptr;
    if (!engine)
        return 0;
    int made = 0;
    for (const Card& card : std::exchange(m_cards, {})) {
        QQuickItem* item = ViewBuilder::make(*engine, card.module, card.type, card.properties, column);
        if (!item)
            continue;
        item->setWidth(column->width());
        connect(column, &QQuickItem::widthChanged, item, [item, column] { item->setWidth(column->width()); });
        ++made;
    }
    return made;
}

} // namespace tavrik
