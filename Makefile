# Set-up and everyday commands. Every dependency comes from scripts/setup-deps.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Extra configure arguments, e.g. CMAKE_ARGS="-DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -DNDEBUG'".
CMAKE_ARGS ?=
# ccache keeps its cache outside the clone, so fresh clones on this machine reuse it.
export CCACHE_DIR ?= $(HOME)/.cache/tavrik-ccache
export CCACHE_MAXSIZE ?= 5G
# Paths relative to the clone, so a fresh clone elsewhere hits the same cache entries.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true
# The tests and QML modules compile with precompiled headers, which ccache caches only so.
export CCACHE_SLOPPINESS ?= pch_defines,time_macros

.PHONY: deps configure build run test bench clean

deps:
	scripts/setup-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the application; without a display, in a private demonstration session
# that reads what it remembers through the command-line companion (see
# scripts/run-tavrik).
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrik tavrik-cli tavrik-mcp
	scripts/run-tavrik $(BUILD_DIR)

# A picture of every window of the real program over a generated store, light
# and dark, into the folder it prints; fails on a QML warning or a view that
# does not open (see scripts/take-screens).
.PHONY: screens
screens: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrik tavrik_screens_store
	scripts/take-screens $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# The benchmarks are not part of the default build: this builds them first.
bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	scripts/run-benchmarks $(BUILD_DIR)

# The real program recording, asked and killed for MINUTES minutes (see bench/soak.cpp).
MINUTES ?= 30
.PHONY: soak
soak: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrik_soak
	$(BUILD_DIR)/bench/tavrik_soak --minutes $(MINUTES)

# The unit and integration tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# in their own build folder (cmake/TavrikSanitizers.cmake).
MEMORY_BUILD_DIR ?= build-memory
# -O1 and line tables only: it compiles much faster, and reports still name the lines.
MEMORY_FLAGS = -DCMAKE_C_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG' -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O1 -g1 -DNDEBUG'
# Leaks are not checked here (the soak watches memory growth). Every leak reported was
# a library's own leftover (x265 encoders, Tesseract's dictionaries, OpenSSL's per-thread
# random generators, GIO, Wayland), and as those libraries have no frame pointers the
# stacks stop at their allocators: only whole libraries could be suppressed, which would
# hide our own missing frees of their objects too.
MEMORY_ASAN_OPTIONS = detect_leaks=0:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
MEMORY_UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
# Test cases that cannot hold under the sanitizers, as a GoogleTest filter:
#  HeapReleaseTest.TheDefaultRelease*, HeapReleaseTest.LargeBlocks*: measure what glibc's
#    malloc_trim and mmap threshold do, and ASan replaces malloc with its own heap.
MEMORY_SKIPPED_CASES = -HeapReleaseTest.TheDefaultRelease*:HeapReleaseTest.LargeBlocks*
# AddressSanitizer loads modules on the program's behalf, from its own library, so
# the program's run path no longer finds them: they are named here.
MEMORY_MODULES = $(CURDIR)/$(MEMORY_BUILD_DIR)/src/lib/tavrik
.PHONY: check-memory
check-memory: deps
	cmake -S . -B $(MEMORY_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(MEMORY_FLAGS) $(CMAKE_ARGS) -DTAVRIK_SANITIZE=address,undefined
	cmake --build $(MEMORY_BUILD_DIR) -j $(JOBS)
	cd $(MEMORY_BUILD_DIR) && LD_LIBRARY_PATH=$(MEMORY_MODULES) ASAN_OPTIONS=$(MEMORY_ASAN_OPTIONS) \
	  UBSAN_OPTIONS=$(MEMORY_UBSAN_OPTIONS) GTEST_FILTER='$(MEMORY_SKIPPED_CASES)' \
	  ctest --output-on-failure --timeout 900 -j $(JOBS)
	$(MAKE) --no-print-directory check-threads

# The tests of the capture pipeline, the database and its writer, and the local API
# (THREADS_TEST_DIRS) under ThreadSanitizer, in their own build folder with only those
# tests built; `make check-memory` ends with it. Qt, GLib, D-Bus and FFmpeg are not
# instrumented: ignore_noninstrumented_modules drops what the sanitizer's own hooks see
# when those libraries call them (their allocations, copies and frees, ordered by futex
# locks it cannot see), while their mutex, condition and thread calls still order our
# code, and every access our code makes is checked; nothing else is suppressed.
# Child processes: see tests/support/TestMain.cpp.
THREADS_BUILD_DIR ?= build-threads
THREADS_TEST_DIRS = tests/capture tests/database tests/api
THREADS_TSAN_OPTIONS = ignore_noninstrumented_modules=1:second_deadlock_stack=1
# Tests that cannot hold under ThreadSanitizer, as a ctest pattern:
#  APIControlTest, LocalAPIServerTest, ReportRoutesTest: the server's requests reach its
#    thread, the pool and the main thread through Qt's queued and blocking-queued calls,
#    whose locks are futexes inside uninstrumented Qt, so every hand-off is reported in
#    our own lambdas, and only our own functions could be suppressed.
#  CaptureChainWaylandTest: its settling waits are timed for an uninstrumented build;
#    several times slower, the still window's repaint can arrive after the count it
#    should precede. Its two-output case still runs, as CaptureChainWaylandTwoOutputsTest.
THREADS_SKIPPED_TESTS = APIControlTest|LocalAPIServerTest|ReportRoutesTest|CaptureChainWaylandTest
# As for MEMORY_MODULES: the sanitizer opens the modules on the program's behalf.
THREADS_MODULES = $(CURDIR)/$(THREADS_BUILD_DIR)/src/lib/tavrik
.PHONY: check-threads
check-threads: deps
	cmake -S . -B $(THREADS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(MEMORY_FLAGS) $(CMAKE_ARGS) -DTAVRIK_SANITIZE=thread
	cmake --build $(THREADS_BUILD_DIR) -j $(JOBS) --target $(addsuffix /all,$(THREADS_TEST_DIRS))
	failed=0; for dir in $(THREADS_TEST_DIRS); do \
	  (cd $(THREADS_BUILD_DIR)/$$dir && LD_LIBRARY_PATH=$(THREADS_MODULES) TSAN_OPTIONS=$(THREADS_TSAN_OPTIONS) \
	    ctest --output-on-failure --timeout 900 -j $(JOBS) -E '^($(THREADS_SKIPPED_TESTS))$$') || failed=1; \
	done; exit $$failed

clean:
	rm -rf $(BUILD_DIR)
