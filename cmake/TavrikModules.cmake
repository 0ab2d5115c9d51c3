# Feature modules: parts of the program built as shared objects of their own and
# loaded on first use (src/platform/modules/FeatureModule.h), so that the
# libraries only they need stay out of the process until then. The program
# finds them at $ORIGIN/../lib/tavrik, both in the build tree (src/app/tavrik,
# src/lib/tavrik) and installed (bin/tavrik, lib/tavrik); the other binaries
# of the build tree, tests among them, have the folder on their run path.
set(TAVRIK_MODULE_DIR ${CMAKE_BINARY_DIR}/src/lib/tavrik)
set(TAVRIK_MODULE_RPATH "$ORIGIN/../lib/tavrik")
list(APPEND CMAKE_BUILD_RPATH ${TAVRIK_MODULE_DIR})

function(tavrik_add_module name)
  # The module has logging categories of its own, under the same names.
  add_library(${name} MODULE ${ARGN} ${PROJECT_SOURCE_DIR}/src/common/Log.cpp)
  # A module needs no run path: its libraries are the system's.
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${TAVRIK_MODULE_DIR} SKIP_BUILD_RPATH ON POSITION_INDEPENDENT_CODE ON
                                           CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE Qt6::Core)
  # Everything it calls is in its own code and libraries, never the program's.
  target_link_options(${name} PRIVATE LINKER:--no-undefined)
  install(TARGETS ${name} LIBRARY DESTINATION lib/tavrik)
endfunction()
