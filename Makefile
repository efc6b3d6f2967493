# Front door: make run, make test. Everything else is CMake.
BUILD_DIR ?= build
SANITIZE ?= 0
JOBS ?= $(shell nproc)

BUILD_TYPE := Release
ifeq ($(SANITIZE),1)
BUILD_DIR := build-sanitize
BUILD_TYPE := RelWithDebInfo
CMAKE_FLAGS += -DVOXLATHE_SANITIZE=ON -DVOXLATHE_BENCH=OFF
endif
CMAKE_FLAGS += -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

PACKAGES := g++ cmake ninja-build pkg-config \
	libgtest-dev libgmock-dev libbenchmark-dev \
	libavcodec-dev libavformat-dev libavutil-dev libsoxr-dev libspeex-dev libopus-dev \
	espeak-ng sox ffmpeg lame

SAMPLE_TEXT := Hello. You have reached the voice mail of the front desk. Please leave a message after the tone.

.PHONY: deps build run test bench fuzz clean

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

# libFuzzer over the whole conversion, the option parser, the encoders and
# the WAV header reader, FUZZ_SECONDS each; needs clang. The plain programs
# of the main build write the seeds; an input that fails a check is saved in
# tests/fuzz_regressions/, which make test replays.
FUZZ_SECONDS ?= 60
FUZZ_TARGETS := conversion_fuzz options_fuzz encoders_fuzz wav_header_fuzz
fuzz: build
	@sh scripts/deps.sh clang libclang-rt-dev
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOXLATHE_FUZZ=ON -DVOXLATHE_BENCH=OFF
	cmake --build build-fuzz -j $(JOBS) --target celtcodec $(FUZZ_TARGETS)
	sh fuzz/run.sh build-fuzz $(BUILD_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
