#include "ui/skills/CustomToolsCardModel.h"

#include "common/Clock.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "database/Database.h"
#include "database/SkillStore.h"

#include <QPointer>

#include <exception>

namespace tavrik {

namespace {
// The list is read because the user is looking at it: ahead of routine
// background work in the shared pool.
constexpr int kUserInitiatedPriority = 1;
} // namespace

CustomToolsCardModel::CustomToolsCardModel(Services services, QObject* parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_editor([this](std::optional<CustomToolRecord> tool) { editorDone(std::move(tool)); })
{
}

QStringList CustomToolsCardModel::templates()
{
    QStringList names;
    for (const CustomToolRecord& preset : customtools::presets())
        names << preset.name;
    return names;
}

std::shared_ptr<Database> CustomToolsCardModel::database() const
{
    return m_services.database ? m_services.database() : nullptr;
}

void CustomToolsCardModel::setTryInput(const QString& input)
{
    if (input != m_tryInput) {
        m_tryInput = input;
        emit tryChanged();
    }
}

void CustomToolsCardModel::reload()
{
    std::shared_ptr<Database> db = database();
    if (!db)
        return;
    runInBackground(
        m_services.runner,
        [self = QPointer(this), db] {
            QList<CustomToolRecord> tools;
            try {
                tools = db->skills().customTools();
            } catch (const std::exception& error) {
                qCWarning(lcApp) << "Custom tools not read:" << error.what();
                tools.clear();
            }
            runOnMain(self, [self, tools = std::move(tools)] { self->m_tools.setTools(tools); });
        },
        kUserInitiatedPriority);
}

void CustomToolsCardModel::newTool()
{
    CustomToolRecord tool;
    tool.createdAt = (m_services.clock ? *m_services.clock : Clock::system()).now();
    m_editor.open(tool);
}

void CustomToolsCardModel::edit(int row)
{
    if (const std::optional<CustomToolRecord> tool = m_tools.record(row))
        m_editor.open(*tool);
}

void CustomToolsCardModel::editorDone(std::optional<CustomToolRecord> tool)
{
    if (tool)
        save(std::move(*tool));
}

void CustomToolsCardModel::save(CustomToolRecord tool)
{
    const std::shared_ptr<Database> db = database();
    if (!db)
        return;
    if (!tool.id)
        tool.createdAt = (m_services.clock ? *m_services.clock : Clock::system()).now();
    try {
        db->skills().saveCustomTool(std::move(tool));
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Custom tool not saved:" << error.what();
    }
    reload();
}

void CustomToolsCardModel::remove(int row)
{
    const std::shared_ptr<Database> db = database();
    const std::optional<CustomToolRecord> tool = m_tools.record(row);
    if (!db || !tool || !tool->id)
        return;
    try {
        db->skills().deleteCustomTool(*tool->id);
    } catch (const std::exception& error) {
        qCWarning(lcApp) << "Custom tool not deleted:" << error.what();
    }
    reload();
}

void CustomToolsCardModel::addTemplate(int index)
{
    const QList<CustomToolRecord>& presets = customtools::presets();
    if (index < 0 || index >= presets.size())
        return;
    CustomToolRecord tool = presets[index];
    tool.id.reset();
    save(std::move(tool));
}

void CustomToolsCardModel::tryTool(int row)
{
    const std::optional<CustomToolRecord> tool = m_tools.record(row);
    if (!tool)
        return;
    m_trying = tool;
    ++m_tryPanel;
    m_tryInput.clear();
    m_tryOutput.reset();
    m_tools.setTrying(tool->id);
    emit tryChanged();
}

void CustomToolsCardModel::closeTry()
{
    if (!m_trying)
        return;
    m_trying.reset();
    ++m_tryPanel;
    m_tools.setTrying(std::nullopt);
}

void CustomToolsCardModel::runTry()
{
    const std::shared_ptr<Database> db = database();
    if (!db || !m_trying || m_tryInput.isEmpty())
        return;
    m_running = true;
    emit tryChanged();
    customtools::RunServices services = m_services.runServices ? m_services.runServices() : customtools::RunServices{};
    if (!services.clock)
        services.clock = m_services.clock;
    runInBackground(m_services.runner,
                    [self = QPointer(this), db, tool = *m_trying, input = m_tryInput, services = std::move(services), panel = m_tryPanel] {
                        QString output = customtools::run(tool, input, *db, services).output;
                        runOnMain(self, [self, panel, output = std::move(output)] {
                            if (panel == self->m_tryPanel)
                                self->m_tryOutput = output;
                            self->m_running = false;
                            emit self->tryChanged();
                        });
                    });
}

} // namespace tavrik
