#pragma once

#include <QString>

namespace tavrik {

class DesktopEntryIndex;

// Starts the application `appID` from its installed desktop entry, with an
// argument list and never through a shell; true when the process started. An
// entry that needs a terminal (which terminal the user wants is not known
// here), whose TryExec program is missing or whose Exec line cannot be read is
// refused. Any display server: what AppLauncher::launch does everywhere.
bool launchDesktopEntry(const DesktopEntryIndex& index, const QString& appID);

} // namespace tavrik
