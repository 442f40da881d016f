BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test screenshots bench clean

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/tolvane $(ARGS)

# The normal suite, the sanitized suite (TEST_SANITIZE=0 leaves it out), then each fuzz
# target briefly.
TEST_SANITIZE ?= 1
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600
	if [ "$(TEST_SANITIZE)" = 1 ]; then $(MAKE) test-sanitize; fi
	$(MAKE) fuzz FUZZ_SECONDS=$(CI_FUZZ_SECONDS)

# The whole suite, end-to-end tests included, against an ASan + UBSan build of everything.
# Any report (leak, overflow, use after free, undefined behaviour) fails its test. The
# package test is left out: it checks a .deb, and a sanitized program is never packaged.
ASAN_BUILD_DIR ?= build-asan
SYMBOLIZER = $(shell command -v llvm-symbolizer || command -v addr2line)
SANITIZER_ENV = \
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:external_symbolizer_path=$(SYMBOLIZER) \
	LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/sanitizer/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: test-sanitize fuzz fuzz-build
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOLVANE_SANITIZE=ON
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) --timeout 900 -E '^package$$'

# libFuzzer targets (fuzz/), built with clang in their own folder; each runs FUZZ_SECONDS.
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
CI_FUZZ_SECONDS ?= 20
fuzz-build: deps
	CC=clang-16 CXX=clang++-16 cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DTOLVANE_FUZZ=ON -DTOLVANE_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_all

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

# The README's pictures of the desktop program, rendered under Xvfb.
screenshots: build
	bash scripts/screenshots.sh $(BUILD_DIR) docs

clean:
	rm -rf $(BUILD_DIR)

# The Debian package (build/tolvane_VERSION_ARCH.deb) and a system-wide installation;
# see packaging/.
PREFIX ?= /usr/local

.PHONY: package install

package: build
	cmake --build $(BUILD_DIR) --target package

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)" --strip
