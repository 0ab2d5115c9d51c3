#include "ui/storage/StorageProblemView.h"

#include "ui/storage/StorageProblemModel.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrik {
namespace {

bool isDark(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A danger-toned notice box: a title and an optional message.
QFrame* dangerNotice(QLabel*& title, QLabel** message, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("dangerNotice"));
    frame->setStyleSheet(QStringLiteral("#dangerNotice { background: rgba(200, 40, 40, 0.10); "
                                        "border: 1px solid rgba(200, 40, 40, 0.45); border-radius: 8px; }"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    title = wrappingLabel(QString(), frame);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (message) {
        *message = wrappingLabel(QString(), frame);
        layout->addWidget(*message);
    }
    return frame;
}

QWidget* settingRow(const char* title, const char* detail, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    auto* titleLabel = wrappingLabel(QString::fromUtf8(title), row);
    auto* detailLabel = wrappingLabel(QString::fromUtf8(detail), row);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(titleLabel);
    layout->addWidget(detailLabel);
    return row;
}

} // namespace

StorageProblemView::StorageProblemView(StorageProblemModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    const bool dark = isDark(*this);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, dark ? QColor(0x1C, 0x1B, 0x1A) : QColor(0xFB, 0xFA, 0xF8));
    setPalette(background);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);
    column->setAlignment(Qt::AlignTop);

    m_title = wrappingLabel(QString(), this);
    QFont titleFont = m_title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    QLabel* noticeTitle = nullptr;
    column->addWidget(dangerNotice(noticeTitle, &m_noticeMessage, this));
    noticeTitle->setText(QString::fromUtf8(StorageProblemModel::kNoticeTitle));

    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 4, 0, 4);
    groupLayout->setSpacing(0);
    auto* groupLabel = wrappingLabel(QString::fromUtf8(StorageProblemModel::kGroupLabel), this);
    QFont groupFont = groupLabel->font();
    groupFont.setBold(true);
    groupLabel->setFont(groupFont);
    column->addWidget(groupLabel);
    groupLayout->addWidget(settingRow(StorageProblemModel::kQuitRowTitle, StorageProblemModel::kQuitRowDetail, group));
    auto* divider = new QFrame(group);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    groupLayout->addWidget(divider);
    groupLayout->addWidget(settingRow(StorageProblemModel::kFreshRowTitle, StorageProblemModel::kFreshRowDetail, group));
    column->addWidget(group);

    column->addStretch(1);

    m_errorNotice = dangerNotice(m_errorTitle, nullptr, this);
    column->addWidget(m_errorNotice);

    auto* hint = wrappingLabel(QString::fromUtf8(StorageProblemModel::kBackupHint), this);
    QFont hintFont = hint->font();
    hintFont.setPointSize(12);
    hint->setFont(hintFont);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, dark ? QColor(0xB3, 0xAC, 0xA5) : QColor(0x5C, 0x54, 0x4E));
    hint->setPalette(hintPalette);
    column->addWidget(hint);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    auto* quit = new QPushButton(QString::fromUtf8(StorageProblemModel::kQuitButton), this);
    auto* startFresh = new QPushButton(QString::fromUtf8(StorageProblemModel::kStartFreshButton), this);
    startFresh->setDefault(true);
    buttons->addWidget(quit, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(startFresh, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    connect(quit, &QPushButton::clicked, &m_model, &StorageProblemModel::quit);
    connect(startFresh, &QPushButton::clicked, &m_model, &StorageProblemModel::requestStartFresh);
    connect(&m_model, &StorageProblemModel::changed, this, &StorageProblemView::refresh);
    connect(&m_model, &StorageProblemModel::confirmChanged, this, &StorageProblemView::onConfirmChanged);
    refresh();
}

void StorageProblemView::refresh()
{
    m_title->setText(m_model.title());
    m_noticeMessage->setText(m_model.noticeMessage());
    m_noticeMessage->setVisible(!m_model.noticeMessage().isEmpty());
    const std::optional<QString> error = m_model.errorNotice();
    m_errorNotice->setVisible(error.has_value());
    m_errorTitle->setText(error.value_or(QString()));
}

void StorageProblemView::onConfirmChanged(bool confirm)
{
    if (!confirm) {
        if (m_dialog)
            m_dialog->close();
        return;
    }
    if (m_dialog)
        return;
    auto* dialog = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(StorageProblemModel::kConfirmTitle),
                                   QString::fromUtf8(StorageProblemModel::kConfirmTitle), QMessageBox::Cancel, this);
    dialog->setInformativeText(QString::fromUtf8(StorageProblemModel::kConfirmMessage));
    QPushButton* move = dialog->addButton(QString::fromUtf8(StorageProblemModel::kConfirmAction), QMessageBox::DestructiveRole);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QMessageBox::finished, this, [this, dialog, move] {
        if (dialog->clickedButton() == move)
            m_model.confirmStartFresh();
        else
            m_model.cancelStartFresh();
    });
    dialog->open();
}

} // namespace tavrik
