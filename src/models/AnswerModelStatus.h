#pragma once

#include "models/ModelBackend.h"

#include <QObject>
#include <QString>

#include <functional>

namespace tavrik {

class LocalModel;

// The one answer to "which model writes answers, and can it now?" that every
// screen naming the answer model reads, so none of them says a provider is
// ready while its key is missing. The choice is the settings' (read at once,
// before the prompt entry takes it over); readiness is the prompt entry's
// for that back end. The owner calls refresh() when anything it is made of
// may have changed (choice, a key, a download, the local server); changed()
// is emitted only when what it says changed.
//
// Main thread only; what refresher() returns may be called from any thread.
class AnswerModelStatus : public QObject {
    Q_OBJECT
public:
    enum class Reason { none, noKey, notDownloaded, serverNotAnswering, notOnThisComputer };

    struct Services {
        std::function<ModelBackend()> backend; // the settings' choice
        LocalModel* model = nullptr; // none: nothing can answer
    };

    static inline const QString kNoAnswers = QStringLiteral("No model writes answers yet");
    static inline const QString kModelSettings = QStringLiteral("Settings → Models");

    explicit AnswerModelStatus(Services services, QObject* parent = nullptr);

    ModelBackend backend() const { return m_backend; }
    bool canAnswer() const { return m_reason == Reason::none; }
    Reason reason() const { return m_reason; }
    bool isLocal() const { return tavrik::isLocal(m_backend); }
    // "Claude" when it can answer, else with why not: "Claude, no key yet".
    QString summary() const { return summaryOf(m_backend, m_reason); }
    // Where a screen that cannot answer sends the person: "Claude, no key yet
    // · Settings → Models"; empty when it can answer.
    QString notReadyLine() const;

    // Why `backend` could not answer now if it were chosen.
    Reason reasonFor(ModelBackend backend) const;
    static QString summaryOf(ModelBackend backend, Reason reason);

    // The way to the settings' Models page, for every screen that names the
    // model; the application sets it once its windows exist.
    void setSettingsOpener(std::function<void()> open) { m_openSettings = std::move(open); }
    bool canOpenSettings() const { return bool(m_openSettings); }
    void openSettings() const
    {
        if (m_openSettings)
            m_openSettings();
    }

    void refresh();
    // A refresh on the main thread, for any thread to call; dropped once this
    // is gone.
    std::function<void()> refresher();

signals:
    void changed();

private:
    Services m_services;
    std::function<void()> m_openSettings;
    ModelBackend m_backend = ModelBackend::builtIn;
    Reason m_reason = Reason::notDownloaded;
};

} // namespace tavrik
