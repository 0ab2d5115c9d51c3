#pragma once

#include <QString>

namespace tavrik {

// The version texts of this build, from the CMake project version:
// appVersion "0.1.0", appBuildNumber the build's number (TAVRIK_BUILD_NUMBER
// at configure time). Never absent: an unset value is the empty text.
QString appVersion();
QString appBuildNumber();

} // namespace tavrik
