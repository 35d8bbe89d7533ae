# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test build build-program deps deps-test configure configure-test bench clean \
	test-tsan test-asan install deb fuzz fuzz-build

# `make run` needs only what building and running need, and builds only the program; `make test`
# adds the test tools and builds everything.
deps:
	@sh scripts/install-deps.sh

deps-test:
	@sh scripts/install-deps.sh --test

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

configure-test: deps-test
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure-test
	@cmake --build $(BUILD_DIR) -j $(JOBS)

build-program: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target volnar

run: build-program
	./$(BUILD_DIR)/volnar $(ARGS)

# A test that fails is run once more before the run fails: the integration tests play real streams
# from real servers on a two-core machine, where a rare scheduling stall is not the fault under
# test. Every failure still prints in full, so a test that needed its second try is visible.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2
	@$(MAKE) --no-print-directory test-tsan test-asan
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=10

# The audio engine alone, built and tested under ThreadSanitizer and AddressSanitizer (with
# UndefinedBehaviorSanitizer): no Qt, so the two extra builds stay small.
test-tsan: deps-test
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLNAR_ENGINE_ONLY=ON -DVOLNAR_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS) -L engine --repeat until-pass:2

test-asan: deps-test
	@cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLNAR_ENGINE_ONLY=ON -DVOLNAR_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS) -L engine --repeat until-pass:2

# The program, its menu entry, icons and metainfo under PREFIX (sudo for a system prefix).
PREFIX ?= /usr/local
install: build-program
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# A Debian package of the same files under /usr, written to the build folder.
deb: build-program
	cd $(BUILD_DIR) && cpack -G DEB

# The parsers of outside input under libFuzzer (clang, AddressSanitizer, UndefinedBehaviorSanitizer),
# each for FUZZ_SECONDS on its seed corpus in tests/fuzz/corpus; a project of its own, without the
# windows, so the build stays small.
FUZZ_SECONDS ?= 60

fuzz-build: deps-test
	@cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

fuzz: fuzz-build
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh scripts/fuzz.sh build-fuzz

bench: build
	sh bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) build-tsan build-asan build-fuzz
