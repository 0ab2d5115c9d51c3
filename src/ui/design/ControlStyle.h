#pragma once

namespace tavrik::ds {

// Makes plain Qt Quick Controls (Switch, CheckBox, TextField, ComboBox, menus)
// take the design system's look in every QML engine created afterwards, so
// views need no per-control styling. Call once, before the first engine loads.
void useControlStyle();

} // namespace tavrik::ds
