#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavrik {

// Where the first-run window stands: the step on screen and the direction of
// the last change, which picks the side the next step slides in from. One
// flow per process, made with the window and never reset, so closing and
// reopening the window within a run comes back to the same step. Main thread.
class OnboardingFlow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made with the onboarding window")
    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY forwardChanged)
public:
    // The numbered steps are 1 to 6; welcome has no number.
    enum class Step { Welcome = 0, Permissions, Privacy, Model, Meetings, Connect, Ready };
    Q_ENUM(Step)
    static constexpr int kStepCount = 6;

    explicit OnboardingFlow(QObject* parent = nullptr);

    // Nothing for a number outside 0 to 6.
    static std::optional<Step> stepFromNumber(int number);

    Step step() const { return m_step; }
    bool forward() const { return m_forward; }

    // Sets the direction first, so the incoming step already knows it.
    Q_INVOKABLE void go(tavrik::OnboardingFlow::Step target);

signals:
    void stepChanged();
    void forwardChanged();

private:
    Step m_step = Step::Welcome;
    bool m_forward = true;
};

} // namespace tavrik
