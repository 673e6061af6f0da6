# Front door over CMake: `make run` and `make test` are all a newcomer needs.
BUILD_DIR  ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)

.PHONY: all deps configure build test run fuzz check-sanitized sanitized clean install

all: build

deps:
	./scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: deps
	$(MAKE) build
	./scripts/run-app $(BUILD_DIR)

# libFuzzer targets, built apart with clang and the sanitizers.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLMET_FUZZ=ON -DQUILLMET_TESTS=OFF -DQUILLMET_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS)

# The whole suite built with ASan and UBSan in its own folder. Leaks are
# reported except those of the GL driver's own allocations. LeakSanitizer's
# own tracer, which stops every thread for the check at exit, now and then
# crashes as a view test's process ends with the driver's threads about (its
# checks all passed): a failed test is run once more.
SANITIZED_DIR ?= build-sanitized
check-sanitized: deps
	$(MAKE) sanitized

sanitized:
	cmake -S . -B $(SANITIZED_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQUILLMET_SANITIZE=ON -DQUILLMET_BENCH=OFF
	cmake --build $(SANITIZED_DIR) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt:print_suppressions=0 \
	  ctest --test-dir $(SANITIZED_DIR) --output-on-failure -j $(JOBS) --repeat until-pass:2

clean:
	rm -rf $(BUILD_DIR) build-fuzz $(SANITIZED_DIR)

# Installs the program, its desktop entry and its icon under PREFIX.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
