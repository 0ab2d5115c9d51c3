#pragma once

#include "common/Calendar.h"
#include "database/SearchHit.h"
#include "models/ModelPackage.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tavrik {

class Clock;
class Database;
class Embedder;
class LanguageRecognizer;
class LocalModel;

// Answers a question about the user's own past from what was stored: finds
// the moments that fit (screen, meeting lines, documents), adds the computed
// facts of the period, numbers them for the model, records the exchange and
// returns the answer with its sources. Blocking while the question is
// embedded and the model answers: call it off the main thread. Never fails.
namespace AskEngine {

using Window = std::pair<QDateTime, QDateTime>;

struct Outcome {
    QList<SearchHit> hits; // memory n is hits[n - 1]
    std::optional<QString> answer;
    std::optional<Window> window;
    bool grounded = false;
};

// What the engine uses besides the store.
struct Services {
    LocalModel& model;
    LanguageRecognizer& recognizer;
    const Embedder* embedder = nullptr; // no search by meaning without one
    std::function<std::optional<InstalledModel>()> installedEmbedding;
    const Clock& clock;
    Calendar calendar;
    QLocale locale;
};

Outcome ask(const QString& question, const std::optional<Window>& window, const QList<SearchHit>& fallbackHits, Database& database,
            const QStringList& profileNotes, const Services& services);

// " between <from> and <to>", both as abbreviated dates with a short time.
QString periodPhrase(const Window& period, const QLocale& locale, const QTimeZone& timeZone);
QString noMemoriesAnswer(const std::optional<Window>& period, const QLocale& locale, const QTimeZone& timeZone);

} // namespace AskEngine

} // namespace tavrik
