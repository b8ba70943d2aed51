# The two commands of this project. Each installs what is missing, configures and builds.
#   make run   starts the program (the default scan in the terminal when there is no display)
#   make test  runs every test through CTest, then again under AddressSanitizer and
#              UndefinedBehaviorSanitizer, then each fuzz target for a bounded time
.PHONY: run test deps build test-asan fuzz

JOBS := $(shell nproc 2>/dev/null || echo 2)

run: build
	./scripts/run.sh

test: build
	ctest --preset dev -j $(JOBS)
	$(MAKE) test-asan
	$(MAKE) fuzz

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

FUZZ_SECONDS ?= 30
fuzz: deps
	./scripts/fuzz.sh $(FUZZ_SECONDS)

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

deps:
	./scripts/install-deps.sh
