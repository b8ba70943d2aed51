# The two commands of this project. Each installs what is missing, configures and builds.
#   make run   starts the program (the default scan in the terminal when there is no display)
#   make test  runs the stages in TEST_STAGES: every test through CTest (the README and guide
#              transcripts among them) in one build under AddressSanitizer and
#              UndefinedBehaviorSanitizer; the release build (-O3, warnings as errors) with its
#              numeric, tscscan and Python tests, its install tree and Debian package; the naming
#              check (clang-tidy) on src/ and python/; a plain build without GoogleTest, Google
#              Benchmark and pybind11; each fuzz target for a bounded time
.PHONY: run test test-stages deps build tidy test-release test-minimal test-asan fuzz package

JOBS := $(shell nproc 2>/dev/null || echo 2)

# In this order; bench/time_ci.sh times each one on a cold clone.
TEST_STAGES := test-asan test-release tidy test-minimal fuzz

run: build
	./scripts/run.sh

test: deps
	@set -e; for stage in $(TEST_STAGES); do $(MAKE) --no-print-directory $$stage; done

test-stages:
	@echo $(TEST_STAGES)

# The optimiser's build: everything but the window's Qt tests, then the install and the package.
test-release: package
	ctest --preset release -j $(JOBS) -E '^(kadai1|widgets|e2e)'
	./scripts/check-package.sh build/release

package: deps
	cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build --preset release -j $(JOBS)
	cmake --build --preset release --target package

# What a packager's plain build needs: the compiler, CMake and Qt 6 Widgets, nothing for tests,
# and no pybind11 (the Python module is left out when it is missing). It compiles the release
# build's sources with the release build's flags, so ccache serves it from that build's work.
test-minimal: deps
	cmake -S . -B build/minimal -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	  -DTSCSIM_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
	cmake --build build/minimal -j $(JOBS)

# The whole suite once, in the build under AddressSanitizer and UndefinedBehaviorSanitizer; the
# Python module's tests run in the release build (an instrumented module cannot load into python).
test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

FUZZ_SECONDS ?= 30
fuzz: deps
	./scripts/fuzz.sh $(FUZZ_SECONDS)

# The house naming rule (.clang-tidy) on src/ and python/, with the release build's compile
# commands (the one build that compiles the Python module).
tidy: deps
	cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	./scripts/tidy.sh build/release

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

deps:
	./scripts/install-deps.sh
