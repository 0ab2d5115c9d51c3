import QtQuick
import QtQuick.Layouts
import Tavrik.Home
import Tavrik.Skills

// What runs on its own: the agent cards of this build.
HomePage {
    id: page
    required property SkillsCardModel skills

    title: "Agents"
    subtitle: "Prompts that run when something happens, plugins they hand their work to, and skills written from your own work."

    SkillsCard {
        Layout.fillWidth: true
        model: page.skills
    }
}
