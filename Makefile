# The two commands of this project. Each installs what is missing, configures and builds.
#   make run   starts the program (the default scan in the terminal when there is no display)
#   make test  runs every test through CTest
.PHONY: run test deps build

JOBS := $(shell nproc 2>/dev/null || echo 2)

run: build
	./scripts/run.sh

test: build
	ctest --preset dev -j $(JOBS)

build: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)

deps:
	./scripts/install-deps.sh
