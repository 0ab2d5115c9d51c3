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
  if(TAVRIK_SANITIZE)
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON) # sanitizers distort the figures
  endif()
  set_property(GLOBAL APPEND PROPERTY TAVRIK_BENCHMARKS ${name})
endfunction()

# A reader of outside bytes under libFuzzer for a bounded time. clang builds
# the fuzz source with only the sources the reader needs, beside the main
# build whatever compiler that uses; without clang the test says so and skips.
# A CORPUS folder of valid inputs seeds the run; what libFuzzer learns goes to
# a build-tree folder, never into the tree. SHARE n runs it for 1/n of
# TAVRIK_FUZZ_SECONDS. QT compiles against and links Qt Core. Every target
# stops at the first sanitizer report, undefined behaviour included.
#
# tavrik_add_fuzz_test(<test name> MAIN <fuzz source> WHAT <what is fuzzed>
#   [SOURCES ...] [DEPENDS ...] [INCLUDES ...] [FLAGS ...] [QT]
#   [DICT <file>] [CORPUS <folder>] [SHARE <n>])
find_program(TAVRIK_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
set(TAVRIK_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test runs, at most")
set(TAVRIK_FUZZ_INPUT_SECONDS 10 CACHE STRING "How long one fuzz input may run before it counts as a hang")
function(tavrik_add_fuzz_test name)
  cmake_parse_arguments(FUZZ "QT" "MAIN;WHAT;DICT;CORPUS;SHARE" "SOURCES;DEPENDS;INCLUDES;FLAGS" ${ARGN})
  if(TAVRIK_SANITIZE)
    return() # fuzzed in the regular build, with its own sanitizers
  endif()
  if(NOT TAVRIK_CLANGXX)
    add_test(NAME ${name} COMMAND sh -c "echo 'clang++ is not installed: ${FUZZ_WHAT} not fuzzed'; exit 77")
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  string(TOLOWER ${name} _lower)
  set(_fuzzer ${CMAKE_CURRENT_BINARY_DIR}/${_lower})
  set(_flags ${FUZZ_FLAGS})
  set(_link)
  if(FUZZ_QT)
    list(APPEND _flags -fPIC "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
    set(_link $<TARGET_LINKER_FILE:Qt6::Core>)
  endif()
  foreach(_include IN LISTS FUZZ_INCLUDES)
    list(APPEND _flags -I${_include})
  endforeach()
  add_custom_command(OUTPUT ${_fuzzer}
    COMMAND ${TAVRIK_CLANGXX} -std=c++20 -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all ${_flags}
      ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_MAIN} ${FUZZ_SOURCES} ${_link} -o ${_fuzzer}
    DEPENDS ${FUZZ_MAIN} ${FUZZ_SOURCES} ${FUZZ_DEPENDS}
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(fuzz_${_lower} ALL DEPENDS ${_fuzzer})
  set(_seconds ${TAVRIK_FUZZ_SECONDS})
  if(FUZZ_SHARE)
    math(EXPR _seconds "${TAVRIK_FUZZ_SECONDS} / ${FUZZ_SHARE}")
    if(_seconds LESS 1)
      set(_seconds 1)
    endif()
  endif()
  # A hang fails too and leaves its input behind, as a crash does.
  set(_arguments -max_total_time=${_seconds} -rss_limit_mb=2048 -timeout=${TAVRIK_FUZZ_INPUT_SECONDS})
  if(FUZZ_DICT)
    list(APPEND _arguments -dict=${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_DICT})
  endif()
  if(FUZZ_CORPUS)
    set(_found ${CMAKE_CURRENT_BINARY_DIR}/${_lower}_corpus)
    file(MAKE_DIRECTORY ${_found})
    list(APPEND _arguments ${_found} ${CMAKE_CURRENT_SOURCE_DIR}/${FUZZ_CORPUS})
  endif()
  add_test(NAME ${name} COMMAND ${_fuzzer} ${_arguments})
  set_tests_properties(${name} PROPERTIES LABELS integration TIMEOUT 300)
endfunction()
