#pragma once

// A runner over a real encrypted store, with a notes folder, a notification
// hook that keeps what it was given and a clock pinned at at(0).
#include "agents/WorkflowRunner.h"

#include "common/Clock.h"
#include "database/DatabaseFixture.h"
#include "database/WorkflowStore.h"
#include "models/LocalModel.h"

#include <QTemporaryDir>

#include <future>

#include <memory>
#include <mutex>

namespace tavrik::test {

struct PostedNotification {
    QString title;
    QString body;
    QString identifier;
    bool operator==(const PostedNotification&) const = default;
};

class AgentRunFixture : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(m_notes.isValid());
        m_services.clock = &m_clock;
        m_services.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        m_services.timeZone = QTimeZone::utc();
        m_services.notesFolder = [this] { return std::optional<QString>(m_notes.path()); };
        m_services.notify = [this](const QString& title, const QString& body, const QString& identifier) {
            std::lock_guard lock(m_postedMutex);
            m_posted.push_back({title, body, identifier});
        };
    }

    // Not owned: the fixture's store outlives every runner it makes.
    std::shared_ptr<Database> sharedDatabase()
    {
        return std::shared_ptr<Database>(&db(), [](Database*) {});
    }
    WorkflowRunner& runner()
    {
        if (!m_runner)
            m_runner = std::make_unique<WorkflowRunner>(sharedDatabase(), m_services);
        return *m_runner;
    }

    WorkflowRecord saveAgent(WorkflowRecord agent)
    {
        if (agent.name.isEmpty())
            agent.name = QStringLiteral("Daily brief");
        if (agent.prompt.isEmpty())
            agent.prompt = QStringLiteral("Summarise my day.");
        agent.createdAt = at(-10000);
        return db().workflows().saveWorkflow(agent);
    }

    // A model whose Ollama chat is `chat`; reachable, so it counts as available.
    static std::unique_ptr<LocalModel> modelAnswering(std::function<QString(const QString& system, const QString& user)> chat)
    {
        LocalModel::Backends backends;
        backends.ollamaChat = [chat = std::move(chat)](const QString&, const QString& system, const QString& user, bool) {
            return chat(system, user);
        };
        backends.ollamaModels = [] { return QStringList{QStringLiteral("scripted")}; };
        backends.background = [](std::function<void()> work) { work(); };
        auto model = std::make_unique<LocalModel>(backends);
        LocalModel::Choice choice;
        choice.backend = ModelBackend::ollama;
        choice.ollamaModel = QStringLiteral("scripted");
        model->setChoice(choice);
        return model;
    }

    // A model that answers `answer` once release() is called; waitUntilAsked()
    // returns when a run is inside it, so a test can act while it is held.
    class HeldModel {
    public:
        explicit HeldModel(QString answer)
            : m_model(modelAnswering([this, answer = std::move(answer)](const QString&, const QString&) {
                m_asked.set_value();
                m_released.wait();
                return answer;
            }))
        {
        }
        LocalModel* model() { return m_model.get(); }
        void waitUntilAsked() { m_asked.get_future().wait(); }
        void release() { m_release.set_value(); }

    private:
        std::promise<void> m_asked;
        std::promise<void> m_release;
        std::shared_future<void> m_released = m_release.get_future().share();
        std::unique_ptr<LocalModel> m_model;
    };

    std::vector<PostedNotification> posted()
    {
        std::lock_guard lock(m_postedMutex);
        return m_posted;
    }

    ManualClock m_clock{at(0)};
    QTemporaryDir m_notes;
    WorkflowRunner::Services m_services;
    std::unique_ptr<WorkflowRunner> m_runner;
    std::mutex m_postedMutex;
    std::vector<PostedNotification> m_posted;
};

inline std::vector<QString> stepNames(const WorkflowRun& run)
{
    std::vector<QString> names;
    for (const AgentStep& step : run.decodedSteps())
        names.push_back(step.name);
    return names;
}

inline std::optional<AgentStep> stepNamed(const WorkflowRun& run, const QString& name)
{
    for (const AgentStep& step : run.decodedSteps()) {
        if (step.name == name)
            return step;
    }
    return std::nullopt;
}

} // namespace tavrik::test
