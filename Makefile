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

.PHONY: all deps configure build test test-asan-core test-tsan-threads run bench asan tsan fuzz clean samples install

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The four programs, the desktop entry and the icons under PREFIX (DESTDIR honoured).
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# The tests, then the core layers' tests again under AddressSanitizer with
# UBSan and the threaded ones under ThreadSanitizer, each in a tree of its
# own that builds only what its suite needs (SANITIZERS=0 skips them).
SANITIZERS ?= 1
test: build
	@scripts/run-tests $(BUILD)
ifneq ($(SANITIZERS),0)
	@$(MAKE) --no-print-directory test-asan-core test-tsan-threads
endif

ASAN_CORE := build-ci-asan
test-asan-core: deps
	@cmake -S . -B $(ASAN_CORE) $(GENERATOR) $(LAUNCHER) -DFENLO_CORE_ONLY=ON \
	  -DFENLO_SANITIZE=address,undefined >/dev/null
	@cmake --build $(ASAN_CORE) -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:suppressions=$(CURDIR)/tests/asan.supp \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/run-tests $(ASAN_CORE)

# The layers whose code runs on more than one thread: the runner, the store,
# the walks, the parallel scans and the imports with their watchers. The
# window tests pass in a full ThreadSanitizer tree as well, but need the
# widget layers built with it, which this suite leaves out for CI time. The
# library test that kills saving processes is about processes, not threads,
# and alone would add 40 s here.
TSAN_THREADS := build-ci-tsan
TSAN_FOLDERS := base;util;formats;library
test-tsan-threads: export TSAN_OPTIONS = die_after_fork=0 halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp
test-tsan-threads: deps
	@cmake -S . -B $(TSAN_THREADS) $(GENERATOR) $(LAUNCHER) -DFENLO_CORE_ONLY=ON "-DFENLO_TEST_FOLDERS=$(TSAN_FOLDERS)" \
	  -DFENLO_SANITIZE=thread >/dev/null
	@cmake --build $(TSAN_THREADS) -j $(JOBS)
	@scripts/run-tests $(TSAN_THREADS) -E '^(FuzzReplay|LayerMap|GroupLibraryTest\.KilledDuringSaves)'

# Starts the application; until it exists, the command-line report.
run: build
	@scripts/run-app $(BUILD) $(CARD)

bench: deps
	@cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DFENLO_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@scripts/run-bench $(BUILD)

# Sanitizer builds in their own trees, with the same tests (the CI trees are
# not run again here).
asan:
	@$(MAKE) --no-print-directory test BUILD=build-asan SANITIZERS=0 CMAKE_ARGS="-DFENLO_SANITIZE=address,undefined -DCMAKE_BUILD_TYPE=Debug"

# Every test of the whole tree, widget layers included, under ThreadSanitizer
# (the CI trees are not run again here). Tests fork tools, and
# ThreadSanitizer cannot see Qt's own locks.
tsan: export TSAN_OPTIONS = die_after_fork=0 suppressions=$(CURDIR)/tests/tsan.supp
tsan:
	@$(MAKE) --no-print-directory test BUILD=build-tsan SANITIZERS=0 CMAKE_ARGS="-DFENLO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug"

# Fuzz harnesses with libFuzzer under AddressSanitizer and UBSan (clang),
# each run FUZZ_SECONDS, FUZZ_PARALLEL at a time.
FUZZ_SECONDS  ?= 60
FUZZ_PARALLEL ?= 4
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B build-fuzz $(GENERATOR) $(LAUNCHER) -DFENLO_FUZZ=ON -DFENLO_BUILD_TESTS=OFF \
	  -DFENLO_SANITIZE=address,undefined >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/run-fuzz build-fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-ci-asan build-ci-tsan
