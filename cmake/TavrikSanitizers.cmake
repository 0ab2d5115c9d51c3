# TAVRIK_SANITIZE builds every program and test with the named sanitizers
# (`make check-memory` uses address,undefined in its own build folder, then thread
# in another for some of the tests). Undefined
# behaviour stops the program, so a test that reaches it fails. The fuzz tests
# and benchmarks are left out: they carry their own sanitizers and timings.
# The Makefile's check-memory and check-threads list the tests that cannot run this way.
set(TAVRIK_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (empty: none)")
if(TAVRIK_SANITIZE)
  # The instrumentation misleads gcc's flow warnings (maybe-uninitialized);
  # the regular build is the one that holds warnings as errors.
  add_compile_options(-fsanitize=${TAVRIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -Wno-error)
  add_link_options(-fsanitize=${TAVRIK_SANITIZE})
endif()
