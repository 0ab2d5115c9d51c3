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
  tavrik_use_pch(${name} tavrik_test_pch)
  # A test's moc unit is nearly always empty: loading the header would cost it a second.
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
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
  # Built by `make bench` (the benchmarks target), not by every build; CI builds them too.
  add_executable(${name} EXCLUDE_FROM_ALL ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY TAVRIK_BENCHMARKS ${name})
endfunction()

# A reader of outside bytes under libFuzzer for a bounded time. clang builds
# the fuzz source with only the sources the reader needs, beside the main
# build whatever compiler that uses; without clang the test says so and skips.
# Each source becomes its own object, through ccache when the build has it, in
# a folder of the fuzzer's own, so the same source built for two fuzzers with
# different FLAGS never shares an object. FLAGS and INCLUDES reach only the
# compiles; LINK holds what the link alone takes (libraries, their files or
# link properties). A CORPUS folder of valid inputs seeds the run; what
# libFuzzer learns goes to a build-tree folder, never into the tree. SHARE n
# runs it for 1/n of TAVRIK_FUZZ_SECONDS. QT compiles against and links Qt
# Core. Every target stops at the first sanitizer report, undefined behaviour
# included.
#
# tavrik_add_fuzz_test(<test name> MAIN <fuzz source> WHAT <what is fuzzed>
#   [SOURCES <.cpp> ...] [DEPENDS ...] [INCLUDES ...] [FLAGS ...] [LINK ...] [QT]
#   [DICT <file>] [CORPUS <folder>] [SHARE <n>])
find_program(TAVRIK_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
set(TAVRIK_FUZZ_SECONDS 30 CACHE STRING "How long each fuzz test runs, at most")
set(TAVRIK_FUZZ_INPUT_SECONDS 10 CACHE STRING "How long one fuzz input may run before it counts as a hang")
function(tavrik_add_fuzz_test name)
  cmake_parse_arguments(FUZZ "QT" "MAIN;WHAT;DICT;CORPUS;SHARE" "SOURCES;DEPENDS;INCLUDES;FLAGS;LINK" ${ARGN})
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
  set(_objects_dir ${CMAKE_CURRENT_BINARY_DIR}/${_lower}.objects)
  # Objects only carry the coverage hooks; libFuzzer's main comes in at the link.
  set(_flags -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all ${FUZZ_FLAGS})
  set(_link ${FUZZ_LINK})
  if(FUZZ_QT)
    list(APPEND _flags -fPIC "-I$<JOIN:$<TARGET_PROPERTY:Qt6::Core,INTERFACE_INCLUDE_DIRECTORIES>,$<SEMICOLON>-I>")
    list(APPEND _link $<TARGET_LINKER_FILE:Qt6::Core>)
  endif()
  foreach(_include IN LISTS FUZZ_INCLUDES)
    list(APPEND _flags -I${_include})
  endforeach()
  set(_launcher)
  if(CCACHE_PROGRAM)
    set(_launcher ${CCACHE_PROGRAM})
  endif()
  set(_objects)
  foreach(_source IN LISTS FUZZ_MAIN FUZZ_SOURCES)
    get_filename_component(_source ${_source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT _source MATCHES "\\.(cpp|cc|cxx)$")
      message(FATAL_ERROR "${name}: ${_source} is not a C++ source; libraries go under LINK")
    endif()
    file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${_source})
    string(REPLACE "../" "__/" _relative "${_relative}")
    set(_object ${_objects_dir}/${_relative}.o)
    get_filename_component(_object_dir ${_object} DIRECTORY)
    file(MAKE_DIRECTORY ${_object_dir})
    add_custom_command(OUTPUT ${_object}
      COMMAND ${_launcher} ${TAVRIK_CLANGXX} -std=c++20 ${_flags} -MD -MF ${_object}.d -c ${_source} -o ${_object}
      DEPENDS ${_source} ${FUZZ_DEPENDS}
      DEPFILE ${_object}.d
      COMMENT "Building fuzz object ${_lower}/${_relative}.o"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND _objects ${_object})
  endforeach()
  # A rebuilt library file relinks; link flags and names are no files to wait on.
  add_custom_command(OUTPUT ${_fuzzer}
    COMMAND ${TAVRIK_CLANGXX} -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all ${_objects} ${_link} -o ${_fuzzer}
    DEPENDS ${_objects} "$<FILTER:${_link},INCLUDE,^/>"
    COMMENT "Linking fuzzer ${_lower}"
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
