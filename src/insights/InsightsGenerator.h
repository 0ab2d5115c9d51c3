#pragma once

#include "insights/PromptTexts.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

namespace tavrik {

class LocalModel;

// The daily digest written from one day's compact log, and the prompt of an
// agent's scheduled task. Every road ends in a text: without a model the
// digest is composed from the log itself. Blocking while the model works:
// call these off the main thread.
namespace InsightsGenerator {

struct DigestJSON {
    QString headline;
    QString summary;
    QStringList highlights;
    QStringList newFacts;

    bool operator==(const DigestJSON&) const = default;
    static std::optional<DigestJSON> decode(const nlohmann::json& object);
};

QString digestInstructions(const QStringList& facts, const PromptTexts& texts);
QString digestPrompt(const QDate& day, const QString& log);
QString digestShape();

DigestJSON generate(LocalModel& model, const QDate& day, const QString& log, const QStringList& facts, const PromptTexts& texts);
DigestJSON digestFromLog(const QString& log);

QString runTask(LocalModel& model, const QString& task, const QString& log, const QStringList& facts, const QString& period,
                const PromptTexts& texts);
// What runTask writes when the model gives no answer: the log's summary line
// and its highlight lines, one per line.
QString taskFallback(const QString& log);

} // namespace InsightsGenerator

} // namespace tavrik
