#pragma once

#include <QList>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// Cards another window lends to a home page (the Connect page's cards on
// the connections page), made in order into a column of that page, each as
// wide as the column. The page owns the stack; the built cards and their
// models go with the column, and models never built go with the stack.
// Main thread.
class CardStack : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home window's services")
public:
    // A QML type and the values of its required properties.
    struct Card {
        QString module;
        QString type;
        QVariantMap properties;
    };

    explicit CardStack(QList<Card> cards, QObject* parent = nullptr);
    ~CardStack() override;

    // Makes the cards inside `column`, once; returns how many were made.
    Q_INVOKABLE int build(QQuickItem* column);

private:
    QList<Card> m_cards;
};

} // namespace tavrik
