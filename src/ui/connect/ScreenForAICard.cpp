#include "ui/connect/ScreenForAICard.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrik {

namespace {

QFrame* notice(const QString& objectName, const QString& title, const QString& message, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(frame);
    auto* titleLabel = new QLabel(title, frame);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    titleLabel->setWordWrap(true);
    auto* messageLabel = new QLabel(message, frame);
    messageLabel->setWordWrap(true);
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    return frame;
}

} // namespace

ScreenForAICard::ScreenForAICard(ScreenForAISettings settings, QWidget* parent)
    : QWidget(parent)
    , m_model(std::move(settings))
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(ScreenForAICardModel::kTitle, this);
    QFont heading = title->font();
    heading.setBold(true);
    title->setFont(heading);
    layout->addWidget(title);

    layout->addWidget(
        notice(QStringLiteral("warningNotice"), ScreenForAICardModel::kWarningTitle, ScreenForAICardModel::kWarningMessage, this));

    auto* row = new QWidget(this);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    auto* rowTitle = new QLabel(ScreenForAICardModel::kSwitchTitle, row);
    auto* rowDetail = new QLabel(ScreenForAICardModel::kSwitchDetail, row);
    rowDetail->setWordWrap(true);
    texts->addWidget(rowTitle);
    texts->addWidget(rowDetail);
    rowLayout->addLayout(texts, 1);
    // The label is hidden: the row's title says it, the name is for screen readers.
    m_switch = new QCheckBox(row);
    m_switch->setObjectName(QStringLiteral("accessSwitch"));
    m_switch->setAccessibleName(ScreenForAICardModel::kSwitchTitle);
    rowLayout->addWidget(m_switch, 0, Qt::AlignTop);
    layout->addWidget(row);

    m_connectNotice =
        notice(QStringLiteral("connectNotice"), ScreenForAICardModel::kConnectTitle, ScreenForAICardModel::kConnectMessage, this);
    layout->addWidget(m_connectNotice);
    // Extra height goes below the card's content, not between its parts.
    layout->addStretch(1);

    connect(m_switch, &QCheckBox::toggled, this, &ScreenForAICard::onSwitchToggled);
    refresh();
}

void ScreenForAICard::refresh()
{
    const QSignalBlocker quiet(m_switch);
    m_switch->setChecked(m_model.switchOn());
    m_connectNotice->setVisible(m_model.showsConnectNotice());
}

void ScreenForAICard::onSwitchToggled(bool on)
{
    m_model.setSwitchOn(on);
    refresh();
}

} // namespace tavrik
