# The two commands of this project. Each installs what is missing, configures and builds.
#   make run   starts the program (the default scan in the terminal when there is no display)
#   make test  runs every test through CTest (the Python module's pytest among them) and the naming
#              check (clang-tidy) on src/; then the release build (-O3, warnings as errors)
#              with its numeric, tscscan and Python tests, its install tree and Debian package; a
#              plain build without GoogleTest, Google Benchmark and pybind11; the whole suite under
#              AddressSanitizer and UndefinedBehaviorSanitizer; each fuzz target for a bounded time
.PHONY: run test deps build tidy test-release test-minimal test-asan fuzz package

JOBS := $(shell nproc 2>/dev/null || echo 2)

run: build
	./scripts/run.sh

test: build
	ctest --preset dev -j $(JOBS)
	$(MAKE) tidy
	$(MAKE) test-release
	$(MAKE) test-minimal
	$(MAKE) test-asan
	$(MAKE) fuzz

# The optimiser's build: everything but the window's Qt tests, then the install and the package.
test-release: package
	ctest --preset release -j $(JOBS) -E '^(kadai1|widgets|e2e)'
	./scripts/check-package.sh build/release

package: deps
	cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build --preset release -j $(JOBS)
	cmake --build --preset release --target package

# What a packager's plain build needs: the compiler, CMake and Qt 6 Widgets, nothing for tests,
# and no pybind11 (the Python module is left out when it is missing).
test-minimal: deps
	cmake -S . -B build/minimal -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DTSCSIM_BUILD_BENCH=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
	  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
	cmake --build build/minimal -j $(JOBS)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

FUZZ_SECONDS ?= 30
fuzz: deps
	./scripts/fuzz.sh $(FUZZ_SECONDS)

# The house naming rule (.clang-tidy) on src/, with the dev build's compile commands.
tidy: build
	./scripts/tidy.sh build/dev

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

deps:
	./scripts/install-deps.sh
