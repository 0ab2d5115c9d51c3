// The records of the sharing service as read from its answers and written
// into a meeting page: strict where the service could send something else.
#include "common/Json.h"
#include "sharing/ShareError.h"
#include "sharing/ShareRecords.h"

#include <gtest/gtest.h>

namespace tavrik::share {
namespace {

nlohmann::json parsed(const char* text)
{
    return nlohmann::json::parse(text);
}

// "ok" when the reader accepts the text, else "fails".
template <typename Reader>
std::string outcome(Reader reader, const char* text)
{
    try {
        reader(parsed(text));
        return "ok";
    } catch (const ShareAnswerError&) {
        return "fails";
    }
}

TEST(ShareRecords, AnItemReadsOnlyWhenEveryRequiredKeyFits)
{
    const Item item = readItem(parsed(R"({"slug":"a1","title":"Demo","visibility":"people","url":"https://s.example/r/a1",
        "views":7,"invites":[{"email":"x@y.z","viewed":true}],"extra":{"ignored":1}})"));
    EXPECT_EQ(item, (Item{"a1", "Demo", Visibility::people, "https://s.example/r/a1", 7, {{"x@y.z", true}}}));

    const struct {
        const char* answer;
        const char* expected;
    } cases[] = {
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":0,"invites":[]})", "ok"},
        {R"({"slug":"a","title":"","visibility":"Link","url":"u","views":0,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"public","url":"u","views":0,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":null,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":3.0,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":"3","invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":9223372036854775807,"invites":[]})", "ok"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":-9223372036854775808,"invites":[]})", "ok"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":9223372036854775808,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":18446744073709551615,"invites":[]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":0})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":0,"invites":[{"email":"e"}]})", "fails"},
        {R"({"slug":"a","title":"","visibility":"link","url":"u","views":0,"invites":[{"email":"e","viewed":1}]})", "fails"},
        {R"({"slug":"a","title":null,"visibility":"link","url":"u","views":0,"invites":[]})", "fails"},
        {R"({"slug":7,"title":"","visibility":"link","url":"u","views":0,"invites":[]})", "fails"},
        {R"([])", "fails"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(readItem, c.answer), c.expected) << c.answer;
}

TEST(ShareRecords, SmallAnswersReadStrictly)
{
    EXPECT_EQ(readAccount(parsed(R"({"email":"me@x.y"})")).email, "me@x.y");
    EXPECT_EQ(outcome(readAccount, R"({"email":null})"), "fails");
    EXPECT_EQ(readInvites(parsed(R"({"invites":[{"email":"a@b","viewed":false}]})")), (QList<Invite>{{"a@b", false}}));
    EXPECT_EQ(outcome(readInvites, R"({"invites":{}})"), "fails");

    EXPECT_EQ(readCreated(parsed(R"({"slug":"s","url":"u","uploadUrl":null})")), (Created{"s", "u", std::nullopt}));
    EXPECT_EQ(readCreated(parsed(R"({"slug":"s","url":"u","uploadUrl":"https://up/x"})")).uploadUrl, "https://up/x");
    EXPECT_EQ(outcome(readCreated, R"({"slug":"s","url":"u","uploadUrl":5})"), "fails");
    EXPECT_EQ(outcome(readLinkStart, R"({"code":"ABCDEFGH","pollToken":"p"})"), "fails");

    // A token decides, whatever "pending" says; a missing e-mail reads as "".
    EXPECT_FALSE(readLinkResult(parsed(R"({"pending":true})")));
    EXPECT_FALSE(readLinkResult(parsed(R"({"pending":false})")));
    const std::optional<LinkApproved> approved = readLinkResult(parsed(R"({"token":"t","pending":true})"));
    ASSERT_TRUE(approved);
    EXPECT_EQ(approved->token, "t");
    EXPECT_EQ(approved->email, "");

    const auto change = [](const nlohmann::json& answer) { readChangeAnswer(answer); };
    const auto changeOrNull = [](const nlohmann::json& answer) { readChangeAnswer(answer, true); };
    EXPECT_EQ(outcome(change, "{}"), "ok");
    EXPECT_EQ(outcome(change, R"({"ok":true,"deleted":false})"), "ok");
    EXPECT_EQ(outcome(change, R"({"ok":1})"), "fails");
    EXPECT_EQ(outcome(change, "[]"), "fails");
    EXPECT_EQ(outcome(change, "null"), "fails");
    EXPECT_EQ(outcome(changeOrNull, "null"), "ok");
}

TEST(ShareRecords, MeetingContentLeavesAbsentPartsOut)
{
    MeetingContent bare;
    bare.startedAt = "2026-03-04T09:15:00Z";
    bare.durationMinutes = 42;
    EXPECT_EQ(bare.toJson(), parsed(R"({"startedAt":"2026-03-04T09:15:00Z","durationMinutes":42,"decisions":[],"actionItems":[]})"));

    MeetingContent full = bare;
    full.summary = "Sum";
    full.decisions = {"Ship"};
    full.actionItems = {"Write", "Test"};
    full.notes = "";
    full.transcript = QList<MeetingContent::Line>{{"09:15", "You", "Hi"}};
    EXPECT_EQ(full.toJson(), parsed(R"({"startedAt":"2026-03-04T09:15:00Z","durationMinutes":42,"summary":"Sum","decisions":["Ship"],
        "actionItems":["Write","Test"],"notes":"","transcript":[{"at":"09:15","speaker":"You","text":"Hi"}]})"));
}

} // namespace
} // namespace tavrik::share
