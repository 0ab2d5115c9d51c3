#pragma once

#include "ui/onboarding/OnboardingFlow.h"

#include <map>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tavrik {

// The frame around the onboarding steps, testable without a display: the
// counter, which footer buttons show, the Continue title, what Continue,
// Later and Back do, and the permission polling while the window is on
// screen. Each step's own model is made afresh whenever its step comes on
// screen (makeStepModel), so nothing a step held survives leaving it.
// Main thread.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the window layer")
    Q_PROPERTY(tavrik::OnboardingFlow* flow READ flow CONSTANT)
    Q_PROPERTY(int stepNumber READ stepNumber NOTIFY stepChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    Q_PROPERTY(QString counterText READ counterText NOTIFY stepChanged)
    Q_PROPERTY(bool backShown READ backShown NOTIFY stepChanged)
    Q_PROPERTY(bool laterShown READ laterShown NOTIFY stepChanged)
    Q_PROPERTY(QString continueTitle READ continueTitle NOTIFY continueTitleChanged)
    // The welcome's two promises at the foot; the second names where to pause.
    Q_PROPERTY(QStringList welcomeNotes READ welcomeNotes CONSTANT)
public:
    // Makes a step's model with `parent` (the step's view) as its owner.
    using StepFactory = std::function<QObject*(QObject* parent)>;

    struct Services {
        std::function<bool()> screenRecordingGranted;
        // Records completion, closes the window and opens the home window.
        std::function<void()> finish;
        std::function<void()> startPolling;
        std::function<void()> stopPolling;
        std::map<OnboardingFlow::Step, StepFactory> steps;
        // Whether the desktop shows a tray (a tray when empty).
        std::function<bool()> trayAvailable;
    };

    static inline const QString kContinueTitle = QStringLiteral("Continue");
    static inline const QString kContinueWithoutTitle = QStringLiteral("Continue without");
    static inline const QString kOpenTitle = QStringLiteral("Open Tavrik");

    // `flow` outlives the model.
    OnboardingViewModel(OnboardingFlow& flow, Services services, QObject* parent = nullptr);

    OnboardingFlow* flow() const { return &m_flow; }
    int stepNumber() const { return int(m_flow.step()); }
    int stepCount() const { return OnboardingFlow::kStepCount; }
    // "Step 2 of 6"
    QString counterText() const;
    bool backShown() const;
    bool laterShown() const;
    QString continueTitle() const;
    QStringList welcomeNotes() const;

    // What "Get started" does.
    Q_INVOKABLE void start();
    // Continue and Later: the next step, or finishing on the last.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void back();
    // The window came on screen or left it: the permission poll follows.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    // Nothing for a step without a model.
    Q_INVOKABLE QObject* makeStepModel(int step, QObject* parent) const;

public slots:
    // The screen permission may have changed.
    void permissionsChanged();

signals:
    void stepChanged();
    void continueTitleChanged();

private:
    OnboardingFlow& m_flow;
    Services m_services;
    QString m_continueTitle;
    bool m_polling = false;
};

} // namespace tavrik
