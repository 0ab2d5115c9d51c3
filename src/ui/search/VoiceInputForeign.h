#pragma once

#include "speech/dictation/VoiceInput.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavrik {

// Dictation lives below the views, without QML; this names it in
// `Tavrik.Search` so the dictation button can read its phase as an enum.
struct VoiceInputForeign {
    Q_GADGET
    QML_FOREIGN(tavrik::VoiceInput)
    QML_NAMED_ELEMENT(VoiceInput)
    QML_UNCREATABLE("Part of the search view model")
};

} // namespace tavrik
