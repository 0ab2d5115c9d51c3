// The Connect page's phone card over the phone sync model: pairing, the
// paired phones and the sync switch. It heads both Connect pages.
#include "app/AppEnvironment.h"
#include "app/AppSettings.h"
#include "app/SettingsServices.h"
#include "ui/phone/PhoneCardModel.h"

namespace tavrik {

void addPhoneSettingsCards(SettingsPages& pages, const SettingsCardParts& parts)
{
    if (!parts.phone)
        return;
    pages.add(SettingsTab::connect, 10, [parts] {
        AppSettings& settings = parts.settings;
        PhoneCardModel::Services services;
        services.phone = parts.phone;
        services.syncEnabled = [&settings] { return settings.phoneSync(); };
        services.setSyncEnabled = [&settings](bool on) { settings.setPhoneSync(on); };
        services.clock = parts.environment.clock;
        services.clipboard = parts.environment.clipboardWriter;
        services.ownClipboardText = &ownClipboardText;
        auto* model = new PhoneCardModel(std::move(services));
        QObject::connect(&settings, &AppSettings::changed, model, [model](AppSettings::Key key) {
            if (key == AppSettings::Key::phoneSync)
                model->settingChanged();
        });
        return modelCard("Tavrik.Phone", "PhoneCard", model);
    });
}

} // namespace tavrik
