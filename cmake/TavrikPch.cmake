# Precompiled headers: the standard library, Qt and GoogleTest parsed once for
# hundreds of units instead of in each. Each header is made with only the
# definitions all its users share (Qt Core's, and GoogleTest's for the tests),
# so a user that defines more can still take it; GCC rejects one that no longer
# fits, and -Winvalid-pch, an error under TAVRIK_WARNINGS_AS_ERRORS, says so.
# A header left out here costs only time.
option(TAVRIK_PRECOMPILED_HEADERS "Precompile the common headers of tests and QML modules" ON)

set(TAVRIK_PCH_CORE_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <map> <memory> <mutex>
  <optional> <set> <string> <thread> <utility> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QList>
  <QLocale> <QObject> <QPointer> <QProcess> <QRegularExpression> <QSet> <QSettings> <QStandardPaths>
  <QString> <QStringList> <QTemporaryDir> <QThread> <QTimeZone> <QUrl> <QVariantMap>)
# What the QML compiler's generated units include, and the view models' usual headers.
set(TAVRIK_PCH_QML_HEADERS
  <QGuiApplication> <QImage> <QQmlEngine> <QQuickItem> <QQuickWindow>
  <QtQml/qqmlextensionplugin.h> <QtQml/qqmlprivate.h> <QtQml/qqmlregistration.h> <QtQml/qjsengine.h>
  <QtQml/qjsprimitivevalue.h> <QtQml/qjsvalue.h> <QtQml/qqmlcomponent.h> <QtQml/qqmlcontext.h>)

# tavrik_pch_provider(<name> HEADERS ... LIBS ...): an object library that only makes a header for others.
function(tavrik_pch_provider name)
  cmake_parse_arguments(P "" "" "HEADERS;LIBS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch/Empty.cpp)
  target_link_libraries(${name} PRIVATE ${P_LIBS} Qt6::Core)
  # -pthread defines _REENTRANT, which the C library's headers read: users take it too.
  target_compile_options(${name} PRIVATE -pthread)
  # The headers of Gui, Qml and Quick without their definitions: users without them still match.
  target_include_directories(${name} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::Gui,INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:Qt6::Qml,INTERFACE_INCLUDE_DIRECTORIES> $<TARGET_PROPERTY:Qt6::Quick,INTERFACE_INCLUDE_DIRECTORIES>)
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

if(TAVRIK_PRECOMPILED_HEADERS)
  tavrik_pch_provider(tavrik_qml_pch HEADERS ${TAVRIK_PCH_CORE_HEADERS} ${TAVRIK_PCH_QML_HEADERS})
  tavrik_pch_provider(tavrik_test_pch HEADERS ${TAVRIK_PCH_CORE_HEADERS} ${TAVRIK_PCH_QML_HEADERS} <gtest/gtest.h>
    LIBS GTest::gtest)
endif()

# tavrik_use_pch(<target> <provider>)
function(tavrik_use_pch target provider)
  if(TARGET ${provider})
    target_precompile_headers(${target} REUSE_FROM ${provider})
    target_compile_options(${target} PRIVATE -pthread)
  endif()
endfunction()
