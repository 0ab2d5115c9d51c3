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

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	scripts/run-benchmarks $(BUILD_DIR)

# The real program recording, asked and killed for MINUTES minutes (see bench/soak.cpp).
MINUTES ?= 30
.PHONY: soak
soak: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target tavrik_soak
	$(BUILD_DIR)/bench/tavrik_soak --minutes $(MINUTES)

clean:
	rm -rf $(BUILD_DIR)
