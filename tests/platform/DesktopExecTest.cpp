#include "platform/identity/DesktopExec.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

TEST(DesktopExecTest, SplitsQuotesAndExpandsFieldCodes)
{
    const DesktopExecFields fields{QStringLiteral("accessories-text-editor"), QStringLiteral("Text Editor"),
                                   QStringLiteral("/apps/editor.desktop")};
    const struct {
        const char* exec;
        QStringList expected;
    } cases[] = {
        {"/usr/bin/editor --new-window %U", {"/usr/bin/editor", "--new-window"}},
        {"\"/apps/My Editor/editor\" \"two words\"  tabbed\targ", {"/apps/My Editor/editor", "two words", "tabbed", "arg"}},
        {R"(editor "say \"hi\"" "a\\b" "\$HOME" "\`date\`")", {"editor", "say \"hi\"", "a\\b", "$HOME", "`date`"}},
        {"editor 100%% \"%%f\" --name=%c %k", {"editor", "100%", "%f", "--name=Text Editor", "/apps/editor.desktop"}},
        {"editor %i %f %F %u %U %d %D %n %N %v %m", {"editor", "--icon", "accessories-text-editor"}},
        {"env GDK_BACKEND=x11 editor %F", {"env", "GDK_BACKEND=x11", "editor"}},
        {"editor \"\" a\"b c\"d", {"editor", "", "ab cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(desktopExecArguments(QString::fromUtf8(c.exec), fields), c.expected);
    }
    // Codes whose value is missing leave no argument behind.
    EXPECT_EQ(desktopExecArguments(QStringLiteral("editor %i %c %k")), QStringList{u"editor"_qs});
}

TEST(DesktopExecTest, RefusesLinesOnlyAShellWouldRun)
{
    for (const char* exec : {
             "",
             "   ",
             "%f",
             "\"\" --flag",
             "editor \"unbalanced",
             "editor $HOME",
             "editor a|b",
             "editor a; rm x",
             "editor 'single quoted'",
             "editor a\\ b",
             "editor ~/notes",
             "editor > log",
             "editor \"$HOME\"",
             "editor \"`date`\"",
             "editor \"bad \\q escape\"",
             "editor %x",
             "editor --icon=%i",
             "editor 50%",
             "editor\nsecond",
         }) {
        SCOPED_TRACE(exec);
        EXPECT_EQ(desktopExecArguments(QString::fromUtf8(exec)), std::nullopt);
    }
}

} // namespace
} // namespace tavrik
