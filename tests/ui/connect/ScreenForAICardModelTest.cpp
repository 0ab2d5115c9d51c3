#include "ui/connect/ScreenForAICardModel.h"

#include <gtest/gtest.h>

namespace tavrik {
namespace {

// Settings held in the test, read afresh on every question as the card does.
struct Settings {
    bool screen = false;
    bool api = false;
    int writes = 0;

    ScreenForAISettings access()
    {
        return {[this] { return screen; },
                [this](bool on) {
                    screen = on;
                    ++writes;
                },
                [this] { return api; }};
    }
};

TEST(ScreenForAICardModelTest, ConnectNoticeShowsOnlyWhileTheSwitchIsOnAndTheAPIOff)
{
    struct Case {
        bool screen, api, switchOn, notice;
    } cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, true},
        {true, true, true, false},
    };
    Settings settings;
    const ScreenForAICardModel model(settings.access());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen * 10 + c.api);
        settings.screen = c.screen;
        settings.api = c.api;
        EXPECT_EQ(model.switchOn(), c.switchOn);
        EXPECT_EQ(model.showsConnectNotice(), c.notice);
    }
}

TEST(ScreenForAICardModelTest, FlippingTheSwitchStoresTheSettingAtOnce)
{
    Settings settings;
    ScreenForAICardModel model(settings.access());
    model.setSwitchOn(true);
    EXPECT_TRUE(settings.screen);
    EXPECT_EQ(settings.writes, 1);
    EXPECT_TRUE(model.showsConnectNotice());
    settings.api = true; // the local API switched on in another card
    EXPECT_FALSE(model.showsConnectNotice());
}

TEST(ScreenForAICardModelTest, RefreshNotifiesTheViewOnlyOfRealChanges)
{
    Settings settings;
    ScreenForAICardModel model(settings.access());
    int changes = 0;
    QObject::connect(&model, &ScreenForAICardModel::changed, [&changes] { ++changes; });
    model.refresh();
    settings.api = true; // changes nothing the card shows while the switch is off
    model.refresh();
    EXPECT_EQ(changes, 0);
    settings.screen = true;
    model.refresh();
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace tavrik
