# The front door: dependencies, the native and cross builds, run, test,
# install, package, bench and fuzz, a target each; what is built, and how,
# is CMake's.
BUILD_DIR ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)

# Install layout: make install PREFIX=/usr DESTDIR=/tmp/stage
PREFIX ?= /usr/local
DESTDIR ?=

BUILD_TYPE := Release
ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
BUILD_TYPE := RelWithDebInfo
# The sanitizers' build links the system's shared libavcodec, libsoxr,
# libspeex and libopus: both ways of building the product are tested.
CMAKE_FLAGS += -DVOXLATHE_SANITIZE=ON -DVOXLATHE_BENCH=OFF -DVOXLATHE_SYSTEM_AVCODEC=ON \
	-DVOXLATHE_SYSTEM_LIBS=ON
else
# Every other build makes the embedded decoder, with this many jobs.
CMAKE_FLAGS += -DVOXLATHE_FFMPEG_JOBS=$(JOBS)
endif

# ARCH=armhf or ARCH=arm64: a cross build for the device in build-ARCH/,
# through cmake/toolchain-ARCH.cmake; its tests run under qemu-user.
ARCH ?=
CROSS_ARCHS := armhf arm64
# What the product alone needs of the target (nothing: it builds the
# libraries it embeds), and what its tests add: their reference libraries;
# the native build tests with the same.
CROSS_PRODUCT_PACKAGES :=
CROSS_DEV_PACKAGES := $(CROSS_PRODUCT_PACKAGES) libsoxr-dev libspeex-dev libopus-dev \
	libavcodec-dev libavformat-dev libavutil-dev libgtest-dev libgmock-dev
ifneq ($(ARCH),)
ifeq ($(filter $(ARCH),$(CROSS_ARCHS)),)
$(error ARCH must be one of: $(CROSS_ARCHS))
endif
ifeq ($(SANITIZE),1)
$(error SANITIZE=1 is for the native build only)
endif
BUILD_DIR := build-$(ARCH)
CMAKE_FLAGS += -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(ARCH).cmake
BUILD_DEPS := deps-cross
endif
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

# Every time stamp of a package is the last commit's, unless set.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

PACKAGES := g++ cmake ninja-build pkg-config libbenchmark-dev $(CROSS_DEV_PACKAGES) \
	espeak-ng sox ffmpeg lame groff-base nasm dpkg-dev patch strace

SAMPLE_TEXT := Hello. You have reached the voice mail of the front desk. Please leave a message after the tone.

# What make package needs beside the build: dpkg-shlibdeps (dpkg-dev), which
# CPack runs through file, and lintian to check the result.
PACKAGE_TOOLS := dpkg-dev file lintian
# What make test-package needs: debootstrap, and the keyring and gpgv it
# checks the archive's signature with (debootstrap only recommends the keyring).
ROOT_TOOLS := debootstrap debian-archive-keyring gpgv

.PHONY: deps deps-cross configure build product run test bench fuzz install package \
	source-archive test-package test-integrator clean \
	$(addprefix test-,$(CROSS_ARCHS)) $(addprefix package-,$(CROSS_ARCHS))

# Also Debian's source packages of what the product embeds, the MP3 module's
# decoder and the libraries of cmake/libraries.cmake, into a cache outside
# the tree (scripts/debian-source.sh).
EMBEDDED_SOURCES := ffmpeg=libavcodec-dev libsoxr=libsoxr-dev speex=libspeex-dev opus=libopus-dev
deps:
	@sh scripts/deps.sh $(PACKAGES)
	@for s in $(EMBEDDED_SOURCES); do \
		sh scripts/debian-source.sh $${s%%=*} $${s#*=} >/dev/null || exit 1; done

deps-cross:
	@test -n "$(ARCH)" || { echo "usage: make deps-cross ARCH=armhf (or arm64)" >&2; exit 2; }
	@sh scripts/deps-cross.sh $(ARCH) $(CROSS_DEV_PACKAGES)

configure: deps $(BUILD_DEPS)
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

# Everything: the product, its tests, benchmarks and (when asked for) fuzz targets.
build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The program and its modules alone, which make run needs.
product: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target voxlathe

# The sample is spoken by espeak-ng, so the repository ships no audio.
$(BUILD_DIR)/sample.wav: | product
	espeak-ng -w $@ "$(SAMPLE_TEXT)"

run: product $(BUILD_DIR)/sample.wav
	./$(BUILD_DIR)/voxlathe -i $(BUILD_DIR)/sample.wav -o $(BUILD_DIR)/sample.g722
	@echo "To listen: ffmpeg -f g722 -i $(BUILD_DIR)/sample.g722 sample-check.wav, then play"
	@echo "sample-check.wav (G.722 plays 6 dB below the input, as the README says)."

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# make test-armhf is make test ARCH=armhf; likewise for package.
$(addprefix test-,$(CROSS_ARCHS)): test-%:
	$(MAKE) test ARCH=$*
$(addprefix package-,$(CROSS_ARCHS)): package-%:
	$(MAKE) package ARCH=$*

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# The .deb and its debug symbols' .ddeb land in BUILD_DIR; lintian fails the
# target on an error in either.
package: build
	@sh scripts/deps.sh $(PACKAGE_TOOLS)
	cd $(BUILD_DIR) && cpack -G DEB
	lintian --fail-on error $(BUILD_DIR)/voxlathe_*.deb $(BUILD_DIR)/voxlathe-dbgsym_*.ddeb

# The source of every library built into the package, as the build compiled
# it, in one tarball in BUILD_DIR (cmake/source-archive.cmake).
source-archive: build
	cmake --build $(BUILD_DIR) --target source-archive

# The package installed, tried, removed and purged on a clean Debian minbase
# root (debootstrap, from an archive whose signature it checks, cached in
# ~/.cache/voxlathe); it prints apt's count of new packages and their size.
$(BUILD_DIR)/sample.mp3: $(BUILD_DIR)/sample.wav
	lame --quiet $< $@
test-package: package $(BUILD_DIR)/sample.mp3
	@sh scripts/deps.sh $(ROOT_TOOLS)
	sh scripts/test-package.sh $(BUILD_DIR)/voxlathe_*.deb $(BUILD_DIR)/sample.wav \
		$(BUILD_DIR)/sample.mp3

# The product built the way a device's firmware build makes it (a toolchain
# file of the integrator's kind, no tests, the decoder from FFmpeg's release
# tarball) for INTEGRATOR_ARCH, in build-integrator-ARCH/, and tried under qemu.
INTEGRATOR_ARCH ?= arm64
test-integrator: $(BUILD_DIR)/sample.mp3
	@sh scripts/deps-cross.sh $(INTEGRATOR_ARCH) $(CROSS_PRODUCT_PACKAGES)
	@sh scripts/deps.sh file patch
	sh scripts/test-integrator.sh $(INTEGRATOR_ARCH) build-integrator-$(INTEGRATOR_ARCH) \
		$(BUILD_DIR)/sample.wav $(BUILD_DIR)/sample.mp3 $(JOBS)

# The benchmark table; BENCH_MD=FILE also writes it into FILE as a document
# of its own (doc/performance.md is one), BENCH_MICRO=1 runs the
# google-benchmark programs instead, and BENCH_INSTRUCTIONS=1 makes the
# instruction counts alone (with BENCH_MD, in place of FILE's own).
bench: build
	./scripts/bench.sh $(BUILD_DIR) $(if $(BENCH_MD),--markdown $(BENCH_MD)) $(if $(filter 1,$(BENCH_MICRO)),--micro) $(if $(filter 1,$(BENCH_INSTRUCTIONS)),--instructions)

# libFuzzer over each target that fuzz/targets.txt lists, FUZZ_SECONDS each,
# or with FUZZ_CI=1 a fixed number of inputs from a fixed seed, as CI runs
# them; needs clang. The plain programs of the main build write the seeds; an
# input that fails a check is saved in tests/fuzz_regressions/, which make
# test replays.
FUZZ_SECONDS ?= 60
fuzz: build
	@sh scripts/deps.sh clang libclang-rt-dev
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXLATHE_FUZZ=ON -DVOXLATHE_BENCH=OFF \
		-DVOXLATHE_SYSTEM_LIBS=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets
	sh fuzz/run.sh build-fuzz $(BUILD_DIR) $(if $(filter 1,$(FUZZ_CI)),ci,$(FUZZ_SECONDS))

clean:
	rm -rf build build-sanitize build-fuzz $(addprefix build-,$(CROSS_ARCHS)) \
		$(addprefix build-integrator-,$(CROSS_ARCHS))
