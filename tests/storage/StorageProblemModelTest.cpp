#include "ui/storage/StorageProblemModel.h"

#include <gtest/gtest.h>

using namespace tavrik;
using Problem = StorageRecovery::Problem;

TEST(StorageProblemModel, TextsFollowTheDiagnosis)
{
    StorageProblemModel model({});
    const struct {
        std::optional<Problem> problem;
        std::optional<QString> error;
        const char* title;
        const char* message;
        std::optional<QString> errorNotice;
    } cases[] = {
        {Problem::keyMissing, QStringLiteral("Tavrik can't find the key to your memories"), "Tavrik can't find the key to your memories",
         StorageProblemModel::kMessageKeyMissing, std::nullopt},
        {Problem::keyMismatch, QStringLiteral("Tavrik can't open your memories"), "Tavrik can't open your memories",
         StorageProblemModel::kMessageKeyMismatch, std::nullopt},
        {std::nullopt, QStringLiteral("Disk full"), "Tavrik can't open your memories", "", QStringLiteral("Disk full")},
        {std::nullopt, std::nullopt, "Tavrik can't open your memories", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        model.setState(c.problem, c.error);
        EXPECT_EQ(model.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(model.noticeMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(model.errorNotice(), c.errorNotice);
    }
}

TEST(StorageProblemModel, StartFreshRunsOnlyAfterConfirmationAndCancelChangesNothing)
{
    int startFresh = 0;
    int quit = 0;
    StorageProblemModel model({[&] { ++quit; }, [&] { ++startFresh; }});
    model.setState(Problem::keyMissing, QStringLiteral("Tavrik can't find the key to your memories"));
    int confirmChanges = 0;
    QObject::connect(&model, &StorageProblemModel::confirmChanged, [&] { ++confirmChanges; });

    model.confirmStartFresh(); // no dialog is up
    EXPECT_EQ(startFresh, 0);

    model.requestStartFresh();
    EXPECT_TRUE(model.confirm());
    model.cancelStartFresh();
    EXPECT_FALSE(model.confirm());
    EXPECT_EQ(startFresh, 0);
    EXPECT_EQ(model.problem(), Problem::keyMissing);

    model.requestStartFresh();
    model.confirmStartFresh();
    EXPECT_FALSE(model.confirm());
    EXPECT_EQ(startFresh, 1);
    EXPECT_EQ(confirmChanges, 4);

    model.quit();
    EXPECT_EQ(quit, 1);
}

TEST(StorageProblemModel, TextsAreTheExactSentences)
{
    EXPECT_EQ(QString::fromUtf8(StorageProblemModel::kStartFreshButton), QStringLiteral("Start fresh\u2026"));
    EXPECT_TRUE(QString::fromUtf8(StorageProblemModel::kFreshRowDetail).contains(QStringLiteral("\u201Cunreadable\u201D")));
    EXPECT_EQ(QString::fromUtf8(StorageProblemModel::kConfirmMessage),
              QStringLiteral("The unreadable memories are moved to a folder named \"unreadable-<date>\" inside "
                             "Tavrik's data folder. Tavrik starts a new, empty memory."));
}
