#pragma once

#include "api/APIRouter.h"

#include <nlohmann/json.hpp>

namespace tavrik {

class Database;
struct FixStep;
struct ProjectContext;
struct SeenErrorRecord;

// "GET /v1/context/project": how much the user worked on a project folder
// lately and around what. "GET /v1/errors": stored errors resembling a text,
// with what was on screen before each fix. AI coding tools are their clients.
namespace ReportRoutes {

inline const QString kPathRequired = QStringLiteral("path is required.");

constexpr int kDefaultProjectDays = 7;
constexpr int kDefaultErrorLimit = 10;
constexpr int kLargestErrorLimit = 50;
constexpr int kMostErrors = 10;
constexpr int kErrorQueryWords = 6;

APIRouter::Route projectContextRoute();
APIRouter::Route errorsRoute();

// `days` as a decimal integer, passed on as it is; 7 when missing or not a number.
int projectDays(const QMap<QString, QString>& query);
// The stored errors for a query text: those whose signature one of its error
// lines (or the whole text) has, else a text search over its first words.
QList<SeenErrorRecord> similarErrors(const QString& query, int limit, Database& database);

nlohmann::json projectJSON(const ProjectContext& context);
// Reads the fix steps of a fixed error; the database's error passes through.
nlohmann::json errorJSON(const SeenErrorRecord& error, Database& database);
nlohmann::json fixStepJSON(const FixStep& step);

} // namespace ReportRoutes

} // namespace tavrik
