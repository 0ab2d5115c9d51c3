#pragma once

#include "ui/connect/AIToolsCardModel.h"

namespace tavrik {

struct SettingsCardParts;

// The AI tools card's model over the application's parts, following the
// local API's switch and its server; the caller owns it. The onboarding's
// connect step shows the same card.
AIToolsCardModel* makeAIToolsCard(const SettingsCardParts& parts);

} // namespace tavrik
