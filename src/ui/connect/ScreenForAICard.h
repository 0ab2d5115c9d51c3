#pragma once

#include "ui/connect/ScreenForAICardModel.h"

#include <QWidget>

class QCheckBox;
class QFrame;

namespace tavrik {

// The "Screen for AI tools" card of the Connect settings: a warning notice,
// the switch row, and an info notice while the switch is on but the local API
// is off. Plain widgets stand in for the design system's notice, row and
// switch until the settings window exists. The owner calls refresh() whenever
// aiScreenAccess or localAPIEnabled changes. Main thread only.
class ScreenForAICard : public QWidget {
    Q_OBJECT
public:
    explicit ScreenForAICard(ScreenForAISettings settings, QWidget* parent = nullptr);

    void refresh();
    const ScreenForAICardModel& model() const { return m_model; }

private:
    void onSwitchToggled(bool on);

    ScreenForAICardModel m_model;
    QCheckBox* m_switch = nullptr;
    QFrame* m_connectNotice = nullptr;
};

} // namespace tavrik
