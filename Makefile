# Set-up and everyday commands. Every dependency comes from scripts/setup-deps.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# ccache keeps its cache outside the clone, so fresh clones on this machine reuse it.
export CCACHE_DIR ?= $(HOME)/.cache/tavrik-ccache
export CCACHE_MAXSIZE ?= 5G

.PHONY: deps configure build test bench clean

deps:
	scripts/setup-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

bench: build
	scripts/run-benchmarks $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
