#include "ui/settings/SettingsText.h"

#include "common/ByteCountText.h"
#include "common/UserFacingError.h"

#include <stdexcept>

namespace tavrik {

QString fileSizeText(std::int64_t bytes, const QLocale& locale)
{
    return byteCountText(bytes, locale);
}

QString failureSentence(const std::exception_ptr& failure, const QString& fallback)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& error) {
        return error.sentence();
    } catch (const std::exception& error) {
        const QString detail = QString::fromUtf8(error.what()).trimmed();
        return detail.isEmpty() ? fallback : fallback + u' ' + detail;
    } catch (...) {
    }
    return fallback;
}

} // namespace tavrik
