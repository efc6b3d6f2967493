# Front door: make run, make test. Everything else is CMake.
BUILD_DIR ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)

ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
CMAKE_FLAGS += -DVOXLATHE_SANITIZE=ON -DVOXLATHE_BENCH=OFF
endif

PACKAGES := g++ cmake ninja-build pkg-config \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libavcodec-dev libavformat-dev libavutil-dev libsoxr-dev libspeex-dev libopus-dev \
	espeak-ng sox ffmpeg lame

SAMPLE_TEXT := Hello. You have reached the voice mail of the front desk. Please leave a message after the tone.

.PHONY: deps build run test bench clean

deps:
	@sh scripts/deps.sh $(PACKAGES)

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The sample is spoken by espeak-ng, so the repository ships no audio.
$(BUILD_DIR)/sample.wav: | build
	espeak-ng -w $@ "$(SAMPLE_TEXT)"

run: build $(BUILD_DIR)/sample.wav
	./$(BUILD_DIR)/voxlathe -i $(BUILD_DIR)/sample.wav -o $(BUILD_DIR)/sample.g722

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	./scripts/bench.sh $(BUILD_DIR)

clean:
	rm -rf build build-sanitize
