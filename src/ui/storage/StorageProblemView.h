#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;

namespace tavrik {

class StorageProblemModel;

// The content of the storage-problem window, in plain widgets until the design system
// arrives and restyles it: a column of 20 px spacing inside 24 px margins holding the
// page title, the danger notice, the group of the two ways out, a flexible space, the
// error notice (only without a problem), the backup hint and the button row. Every
// text and decision comes from the model; the view only lays them out and forwards
// clicks. The model must outlive the view.
class StorageProblemView : public QWidget {
    Q_OBJECT

public:
    explicit StorageProblemView(StorageProblemModel& model, QWidget* parent = nullptr);

private:
    void refresh();
    void onConfirmChanged(bool confirm);

    StorageProblemModel& m_model;
    QLabel* m_title = nullptr;
    QLabel* m_noticeMessage = nullptr;
    QWidget* m_errorNotice = nullptr;
    QLabel* m_errorTitle = nullptr;
    QPointer<QMessageBox> m_dialog;
};

} // namespace tavrik
