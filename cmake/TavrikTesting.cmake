find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)

# tavrik_add_test(<name> SOURCES ... LIBS ... [LABEL unit|integration] [KEYRING|SESSION|WAYLAND] [TIMEOUT s])
# One ctest entry per test program. KEYRING runs it inside a private D-Bus session
# with an unlocked gnome-keyring and a temporary HOME (tests/support/with-keyring);
# SESSION inside a private D-Bus session without service activation, under a
# temporary HOME and XDG folders (tests/support/with-session).
function(tavrik_add_test name)
  cmake_parse_arguments(T "KEYRING;SESSION;WAYLAND" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} tavrik_testsupport)
  if(T_KEYRING)
    add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/with-keyring" $<TARGET_FILE:${name}>)
  elseif(T_WAYLAND)
    add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/with-wayland" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "TAVRIK_XDPW=${TAVRIK_DEPS_PREFIX}/libexec/xdg-desktop-portal-wlr")
  elseif(T_SESSION)
    add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tests/support/with-session" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT} SKIP_RETURN_CODE 77)
endfunction()

# tavrik_add_bench(<name> SOURCES ... LIBS ...): a Google Benchmark program run by `make bench`.
function(tavrik_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY TAVRIK_BENCHMARKS ${name})
endfunction()
