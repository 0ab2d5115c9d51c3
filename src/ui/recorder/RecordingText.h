#pragma once

#include <QString>

namespace tavrik {

// A recording's length as "m:ss": rounded to the whole second (halves away
// from zero), minutes without an hour field, so an hour reads 60:00. A
// length that is not a finite number or does not fit a 64-bit count of
// seconds, or is negative, reads "0:00".
QString recordingDurationText(double seconds);

// The size of the file at `path` as the locale writes a file size (SI
// units); a file that cannot be read counts as 0 bytes.
QString fileSizeText(const QString& path);

// The file name "Save as…" proposes: the title, or "Tavrik recording" when it
// is empty, with every "/" made a "-", then ".mp4".
QString recordingCopyName(const QString& title);

// The delete confirmation's message: the short one for a recording only on
// this computer, the long one naming the library's host for an uploaded one.
QString recordingDeleteMessage(bool uploaded, const QString& host);
// "your <host> library", or "your library" while no sharing site is set.
QString yourLibraryText(const QString& host);

} // namespace tavrik
