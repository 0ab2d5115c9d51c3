#pragma once

#include "api/APIRouter.h"
#include "common/Calendar.h"

#include <memory>

namespace tavrik {

class LanguageRecognizer;
class LocalModel;

// "POST /v1/ask": a question answered by the chosen model from at most eight
// stored moments, with the moments it was given.
namespace AskRoute {

inline const QString kBadBody = QStringLiteral(R"(Body must be {"question": "…", "from"?: ISO8601, "to"?: ISO8601}.)");

APIRouter::Route route(LocalModel& model, std::shared_ptr<LanguageRecognizer> recognizer, std::function<Calendar()> calendar);

} // namespace AskRoute

} // namespace tavrik
