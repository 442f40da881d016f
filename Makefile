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

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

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
