# Entry points for a fresh Debian machine: `make run` and `make test` install what is missing,
# build and then start the program or run every test.
BUILD ?= build
JOBS ?= $(shell nproc)
# Release for users and CI: the tests need no debug information, which costs a quarter of the
# compile time. A developer build may pass BUILD_TYPE=RelWithDebInfo or Debug.
BUILD_TYPE ?= Release
CMAKE_FLAGS ?=

.PHONY: setup configure build program run test look bench fuzz clean

setup:
	@bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The program alone: a newcomer's first `make run` compiles none of the tests and benchmarks.
program: configure
	@cmake --build $(BUILD) -j $(JOBS) --target tovra-desktop

# The display is checked before anything is installed or built, so a machine without one hears
# so at once rather than after the build.
run:
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY$$QT_QPA_PLATFORM" ]; then \
	  echo "make run: the program opens a window and needs a display (DISPLAY, e.g. an Xvfb server)" >&2; exit 1; fi
	@$(MAKE) --no-print-directory program
	@$(BUILD)/tovra

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The window against loopback services answering from tests/look/fixtures (see its README).
look: build
	@$(BUILD)/tests/tovra_look $(LOOK_ARGS)

# Every benchmark program (not the build's own folders beside them); the first failure stops.
bench: build
	@for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then echo "== $$b"; QT_QPA_PLATFORM=offscreen "$$b" || exit 1; fi; \
	done

fuzz: setup
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTOVRA_FUZZ=ON -DTOVRA_BUILD_TESTS=OFF -DTOVRA_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

clean:
	@rm -rf $(BUILD) build-fuzz
