import QtQuick
import Tavrik.Settings

// The "Excluded websites" card: hosts never captured, in any browser.
TypedExclusionCard {
    title: "Excluded websites"
    note: "Pages on these sites are never captured or stored, in any browser. Subdomains count too (\"example.com\" also covers app.example.com)."
    prompt: "example.com"
    addText: "Add site"
    symbol: "globe"
}
