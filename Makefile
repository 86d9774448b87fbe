# Thin wrapper over CMake; every target installs what is missing first.
BUILD     ?= build
JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja
LAUNCHER  := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
CARD      ?=

# ccache hits across clones only with a base dir and without the cwd in the hash.
export CCACHE_BASEDIR   := $(CURDIR)
export CCACHE_NOHASHDIR := 1

PREFIX    ?= /usr/local

.PHONY: all deps configure build test run bench asan tsan clean samples install

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The programs, the desktop entry and the icon under PREFIX (DESTDIR honoured).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	@scripts/run-tests $(BUILD)

# Starts the application; until it exists, the command-line report.
run: build
	@scripts/run-app $(BUILD) $(CARD)

bench: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DFENLO_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-bench $(BUILD)

# Sanitizer builds in their own trees, with the same tests.
asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan CMAKE_ARGS="-DFENLO_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug"

# Tests fork tools, and ThreadSanitizer cannot see Qt's own locks.
tsan: export TSAN_OPTIONS = die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp
tsan:
	@$(MAKE) --no-print-directory test BUILD=build-tsan CMAKE_ARGS="-DFENLO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug"

clean:
	rm -rf build build-asan build-tsan
