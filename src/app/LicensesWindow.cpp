#include "app/LicensesWindow.h"

#include "app/WindowManager.h"
#include "platform/desktop/UrlOpener.h"
#include "ui/connect/LicensesModel.h"

#include <QPointer>

namespace tavrik {

void registerLicensesWindow(WindowManager& windows, std::shared_ptr<UrlOpener> urls)
{
    auto* model = new LicensesModel([windows = QPointer<WindowManager>(&windows)] {
        if (windows)
            windows->open(WindowManager::Kind::licenses);
    });
    model->setParent(&windows);
    if (urls)
        model->setOpenURL([urls](const QUrl& url) { urls->open(url); });
    windows.setRootView(
        WindowManager::Kind::licenses,
        {QStringLiteral("Tavrik.Connect"), QStringLiteral("LicensesView"), [model = QPointer<LicensesModel>(model)] {
             return model ? QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(model.data())}} : QVariantMap();
         }});
}

LicensesModel* licensesModel(const WindowManager& windows)
{
    return windows.findChild<LicensesModel*>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace tavrik
