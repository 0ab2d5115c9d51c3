#include "ui/connect/ConnectErrors.h"

#include "common/UserFacingError.h"

namespace tavrik {

QString errorDescription(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& error) {
        return error.sentence();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
    }
    return QStringLiteral("An unknown error occurred.");
}

} // namespace tavrik
