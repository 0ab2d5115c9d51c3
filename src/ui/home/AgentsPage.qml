import QtQuick
import QtQuick.Layouts
import Tavrik.Home
import Tavrik.Agents
import Tavrik.Skills

// What runs on its own: the agents, the plugins they hand their work to, and
// the skills.
HomePage {
    id: page
    required property SkillsCardModel skills
    // Absent in a build without agents: their cards are left out.
    property WorkflowsCardModel workflows: null
    property PluginsCardModel plugins: null

    title: "Agents"
    subtitle: "Prompts that run when something happens, plugins they hand their work to, and skills written from your own work."

    Loader {
        Layout.fillWidth: true
        active: page.workflows !== null
        visible: active
        sourceComponent: WorkflowsCard {
            model: page.workflows
        }
    }
    Loader {
        Layout.fillWidth: true
        active: page.plugins !== null
        visible: active
        sourceComponent: PluginsCard {
            model: page.plugins
        }
    }
    SkillsCard {
        Layout.fillWidth: true
        model: page.skills
    }
}
