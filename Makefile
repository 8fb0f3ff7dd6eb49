# The two commands users need: `make run` and `make test`. Both check the Debian
# packages first (`make deps`), then configure and build with CMake into build/.
# Installing and packaging (at the end) need only the build packages.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = libncurses-dev libgtest-dev tmux cmake g++
# The FAT and ISO media tests mount disk images with FUSE (fusermount is in fuse). Without these
# packages those tests are skipped, so `make deps` installs them as root and otherwise only says so.
MEDIA_PACKAGES = fuse fusefat dosfstools fuseiso genisoimage
# Only `make fuzz-smoke` needs these: clang with libFuzzer and the sanitizer runtimes.
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_SECONDS ?= 60
# Only `make bench` needs these: Google Benchmark, and (optional) strace, valgrind and tmux.
BENCH_PACKAGES = libbenchmark-dev
BENCH_OPTIONAL = strace valgrind tmux

.PHONY: all deps configure build run test test-sanitize bench fuzz-smoke clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Run: sudo apt-get install$$missing"; \
	    exit 1; \
	  fi; \
	fi
	@missing=""; \
	for p in $(MEDIA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing for the media tests:$$missing"; \
	    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; } || \
	      echo "Not installed: the FAT and ISO media tests will be skipped."; \
	  else \
	    echo "The FAT and ISO media tests are skipped without:$$missing (sudo apt-get install$$missing)"; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/vexa

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer; any report fails.
test-sanitize: deps
	@cmake -S . -B $(BUILD)-sanitize -DCMAKE_BUILD_TYPE=Debug -DVEXA_SANITIZE=ON >/dev/null
	@cmake --build $(BUILD)-sanitize -j $(JOBS)
	@cd $(BUILD)-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The benchmarks, in a Release build of their own: Google Benchmark is needed; without strace the
# system calls are not counted, without valgrind the instructions. A target missed on two runs
# in a row fails it.
bench: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_OPTIONAL)" || echo "Going on without them."
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVEXA_BENCH=ON >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS) --target bench_tools >$(BUILD)-bench/build.log 2>&1 || \
	  { cat $(BUILD)-bench/build.log; exit 1; }
	@bash bench/run.sh $(BUILD)-bench

# The fuzz targets built with clang in their own directory, each run for FUZZ_SECONDS on a
# copy of the seed corpus (the repository is not touched); any finding fails.
fuzz-smoke: deps
	@$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DVEXA_FUZZ=ON >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_catalog_loader fuzz_companion_reader fuzz_config_reader \
	  fuzz_command_line
	@bash fuzz/run.sh smoke $(BUILD)-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)

# Installing and packaging, from a Release build of its own in $(RELEASE) with the tests left out
# (BUILD_TESTING=OFF): neither GoogleTest nor tmux is needed and nothing is installed with apt-get;
# `make build-deps` only names the Debian packages the build needs when one is missing.
# `make install` puts bin/vexa (stripped), share/man/man1/vexa.1.gz, share/doc/vexa/ and the menu
# entry share/applications/vexa.desktop under PREFIX (default /usr/local); DESTDIR, when set, is
# put in front for a staged install. `make package` builds $(RELEASE)/vexa_<version>_<arch>.deb
# with CPack. `make lint-package` checks that package: lintian, a build without the test packages,
# and an install and removal in a dpkg root of its own.
PREFIX  ?= /usr/local
RELEASE ?= $(BUILD)-release
BUILD_PACKAGES = libncurses-dev cmake g++

.PHONY: build-deps release install package lint-package

build-deps:
	@missing=""; \
	for p in $(BUILD_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Missing Debian packages:$$missing"; \
	  echo "Run: sudo apt-get install$$missing"; \
	  exit 1; \
	fi

release: build-deps
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

install: release
	@DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip

package: release
	@cd $(RELEASE) && cpack -G DEB

# lintian comes from Debian: installed here when run as root, otherwise named.
lint-package:
	@$(MAKE) --no-print-directory deps PACKAGES="lintian" MEDIA_PACKAGES=
	@bash tools/package_check.sh "$(RELEASE)"
