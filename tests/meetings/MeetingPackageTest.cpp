// The package phone recordings carry: its stored form, what a reader accepts
// and rejects, the notes made from it, and finding it in a real recording.
#include "meetings/import/MeetingImporter.h"
#include "meetings/import/MeetingPackage.h"

#include "support/MediaFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

namespace tavrik {
namespace {

using namespace Qt::Literals::StringLiterals;

MeetingPackage fullPackage()
{
    MeetingPackage package;
    package.title = u"Weekly sync / \"planning\""_s;
    package.startedAt = QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC);
    package.duration = 1834.5;
    package.template_ = u"standup"_s;
    package.notes = u"Ask about the budget — ünïcode"_s;
    package.markers = {
        {QUuid::fromString(u"6f1c2a9e-0b7d-4c3e-9a55-2f8e1d4b7c10"_s), 75.9, u"Decision"_s},
        {QUuid::fromString(u"00000000-0000-4000-8000-000000000001"_s), 5, std::nullopt},
    };
    package.source = u"phone"_s;
    return package;
}

// A valid package text with one key replaced (or removed when `value` is empty).
QString with(const char* key, const char* value)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::parse(
        R"({"title":"T","startedAt":"2025-03-14T09:30:00Z","duration":60,"template":"general","notes":"n",)"
        R"("markers":[{"id":"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10","seconds":1.5,"label":"x"}],"source":"phone"})");
    if (*value)
        object[key] = nlohmann::ordered_json::parse(value);
    else
        object.erase(key);
    return QString::fromLatin1(MeetingPackage::kPrefix) + QString::fromStdString(object.dump());
}

TEST(MeetingPackage, WritesItsKeysInOrderWithoutEmptyOptionalsAndReadsBackEqual)
{
    const MeetingPackage package = fullPackage();
    EXPECT_EQ(package.metadataValue(),
              u"tavrik-meeting/1 {\"title\":\"Weekly sync / \\\"planning\\\"\",\"startedAt\":\"2025-03-14T09:30:00Z\",\"duration\":1834.5,"
              u"\"template\":\"standup\",\"notes\":\"Ask about the budget — ünïcode\",\"markers\":["
              u"{\"id\":\"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10\",\"seconds\":75.9,\"label\":\"Decision\"},"
              u"{\"id\":\"00000000-0000-4000-8000-000000000001\",\"seconds\":5.0}],\"source\":\"phone\"}"_s);
    EXPECT_EQ(MeetingPackage::fromMetadataValue(package.metadataValue()), package);

    MeetingPackage bare;
    bare.startedAt = package.startedAt;
    bare.duration = 3;
    bare.source = u"phone"_s;
    EXPECT_EQ(bare.metadataValue(), u"tavrik-meeting/1 {\"startedAt\":\"2025-03-14T09:30:00Z\",\"duration\":3.0,\"markers\":[],\"source\":\"phone\"}"_s);
    EXPECT_EQ(MeetingPackage::fromMetadataValue(bare.metadataValue()), bare);
}

TEST(MeetingPackage, ReaderAcceptsWhatTheFormAllows)
{
    struct Case {
        const char* what;
        QString text;
        std::function<bool(const MeetingPackage&)> check;
    };
    const Case cases[] = {
        {"missing title", with("title", ""), [](const MeetingPackage& p) { return !p.title; }},
        {"null title", with("title", "null"), [](const MeetingPackage& p) { return !p.title; }},
        {"empty markers", with("markers", "[]"), [](const MeetingPackage& p) { return p.markers.isEmpty(); }},
        {"marker without label", with("markers", R"([{"id":"6f1c2a9e-0b7d-4c3e-9a55-2f8e1d4b7c10","seconds":2}])"),
         [](const MeetingPackage& p) {
             return p.markers.size() == 1 && !p.markers[0].label && p.markers[0].id == QUuid::fromString(u"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10"_s);
         }},
        {"offset with a colon", with("startedAt", R"("2025-03-14T10:30:00+01:00")"),
         [](const MeetingPackage& p) { return p.startedAt == QDateTime(QDate(2025, 3, 14), QTime(9, 30), Qt::UTC); }},
        {"unknown keys, nested to the limit",
         with("extra", R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":1}}}}}}})"), [](const MeetingPackage& p) { return p.title == u"T"_s; }},
        {"unknown template kept as text", with("template", R"("retro")"), [](const MeetingPackage& p) { return p.template_ == u"retro"_s; }},
        {"decimal duration", with("duration", "12.25"), [](const MeetingPackage& p) { return p.duration == 12.25; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<MeetingPackage> package = MeetingPackage::fromMetadataValue(c.text);
        ASSERT_TRUE(package);
        EXPECT_TRUE(c.check(*package));
    }
}

TEST(MeetingPackage, ReaderRejectsTheWholePackageForAnyFault)
{
    const QString valid = with("title", R"("T")");
    const QString json = valid.mid(17);
    const std::pair<const char*, QString> cases[] = {
        {"version 2", u"tavrik-meeting/2 "_s + json},
        {"upper-case first letter", u"Tavrik-meeting/1 "_s + json},
        {"no blank after the prefix", u"tavrik-meeting/1"_s + json},
        {"no prefix", json},
        {"markers missing", with("markers", "")},
        {"startedAt missing", with("startedAt", "")},
        {"duration missing", with("duration", "")},
        {"source missing", with("source", "")},
        {"fractional seconds", with("startedAt", R"("2025-03-14T09:30:00.5Z")")},
        {"offset without a colon", with("startedAt", R"("2025-03-14T10:30:00+0100")")},
        {"no zone", with("startedAt", R"("2025-03-14T09:30:00")")},
        {"day out of range", with("startedAt", R"("2025-02-30T09:30:00Z")")},
        // Instants the stored form cannot write: stored, they would be another time.
        {"start before year 0000 once offset", with("startedAt", R"("0000-01-01T00:30:00+01:00")")},
        {"start after year 9999 once offset", with("startedAt", R"("9999-12-31T23:30:00-01:00")")},
        {"startedAt as a number", with("startedAt", "1741944600")},
        {"duration as text", with("duration", R"("60")")},
        {"title as a number", with("title", "5")},
        {"notes as a list", with("notes", R"(["a"])")},
        {"markers as an object", with("markers", "{}")},
        {"source null", with("source", "null")},
        {"one marker without an id", with("markers", R"([{"id":"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10","seconds":1},{"seconds":2}])")},
        {"marker id with braces", with("markers", R"([{"id":"{6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10}","seconds":1}])")},
        {"marker seconds as text", with("markers", R"([{"id":"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10","seconds":"1"}])")},
        {"marker label as a number", with("markers", R"([{"id":"6F1C2A9E-0B7D-4C3E-9A55-2F8E1D4B7C10","seconds":1,"label":3}])")},
        {"nested deeper than 8", with("extra", R"({"a":{"b":{"c":{"d":{"e":{"f":{"g":{"h":1}}}}}}}})")},
        {"deep array bomb", u"tavrik-meeting/1 "_s + QString(100'000, u'[') + QString(100'000, u']')},
        {"not an object", u"tavrik-meeting/1 [1]"_s},
        {"text after the object", valid + u" {}"_s},
        {"cut short", valid.chopped(1)},
        {"number overflow", QString(valid).replace(u"\"duration\":60"_s, u"\"duration\":1e999"_s)},
    };
    for (const auto& [what, text] : cases)
        EXPECT_EQ(MeetingPackage::fromMetadataValue(text), std::nullopt) << what;
}

TEST(MeetingPackage, NoteTextGathersTrimmedNotesAndMarkedMomentsInTimeOrder)
{
    const auto marker = [](double seconds, std::optional<QString> label) {
        return MeetingPackage::Marker{QUuid::createUuid(), seconds, std::move(label)};
    };
    struct Case {
        const char* what;
        std::optional<QString> notes;
        QList<MeetingPackage::Marker> markers;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"notes and markers", u"  Ask about the budget \n"_s, {marker(75.9, u"Decision"_s), marker(5, std::nullopt)},
         u"Ask about the budget\n\nMarked moments:\n- 0:05 (marked)\n- 1:15 Decision"_s},
        {"blank notes, no markers", u" \n\t"_s, {}, std::nullopt},
        {"nothing", std::nullopt, {}, std::nullopt},
        {"blank notes, one marker", u"  "_s, {marker(3600, u"  "_s)}, u"Marked moments:\n- 1:00:00 (marked)"_s},
        {"equal times keep their order", std::nullopt, {marker(120, u"c"_s), marker(30, u"a"_s), marker(30, u" b\n"_s)},
         u"Marked moments:\n- 0:30 a\n- 0:30 b\n- 2:00 c"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeetingPackage package;
        package.notes = c.notes;
        package.markers = c.markers;
        EXPECT_EQ(package.noteText(), c.expected);
    }

    const std::pair<double, const char*> times[] = {{-4.2, "0:00"}, {0, "0:00"},       {75, "1:15"},     {3599.99, "59:59"},
                                                    {3600, "1:00:00"}, {3725, "1:02:05"}, {1e300, "2562047788015215:30:07"}};
    for (const auto& [seconds, text] : times)
        EXPECT_EQ(MeetingPackage::markerTimeText(seconds), QString::fromLatin1(text)) << seconds;
}

TEST(MeetingPackage, FoundInARecordingByTheFirstItemThatDecodes)
{
    if (!test::haveFfmpeg())
        GTEST_SKIP() << "the ffmpeg tool is not installed (Debian package ffmpeg)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const MeetingPackage package = fullPackage();
    MeetingPackage other = package;
    other.title = u"Other"_s;
    const QString fractional = with("startedAt", R"("2025-03-14T09:30:00.5Z")");
    const auto record = [&](const QString& name, const QStringList& metadata, const QStringList& format = {"-f", "ipod"}) {
        QStringList arguments = test::tone(0.5);
        for (const QString& item : metadata)
            arguments << u"-metadata"_s << item;
        const QString path = dir.filePath(name);
        const QString error = test::runFfmpeg(arguments + QStringList{"-c:a", "aac"} + format + QStringList{path});
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return path;
    };

    // The phone's own extension says nothing to FFmpeg: it is read as MPEG-4.
    EXPECT_EQ(MeetingImporter::readPackage(record(u"round-trip.tavrik"_s, {u"comment="_s + package.metadataValue()})), package);
    // The comment comes before the description in the file.
    EXPECT_EQ(MeetingImporter::readPackage(
                  record(u"second.m4a"_s, {u"comment="_s + fractional, u"description="_s + package.metadataValue()})),
              package);
    EXPECT_EQ(MeetingImporter::readPackage(
                  record(u"first.m4a"_s, {u"comment="_s + other.metadataValue(), u"description="_s + package.metadataValue()})),
              other);
    EXPECT_EQ(MeetingImporter::readPackage(record(u"plain.m4a"_s, {u"title=Just a recording"_s})), std::nullopt);
    EXPECT_EQ(MeetingImporter::readPackage(dir.filePath(u"missing.m4a"_s)), std::nullopt);
}

} // namespace
} // namespace tavrik
