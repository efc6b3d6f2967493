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

# The benchmark table; BENCH_MD=FILE also writes it there as Markdown,
# BENCH_MICRO=1 runs the google-benchmark programs instead.
bench: build
	./scripts/bench.sh $(BUILD_DIR) $(if $(BENCH_MD),--markdown $(BENCH_MD)) $(if $(filter 1,$(BENCH_MICRO)),--micro)

# libFuzzer over the WAV header reader, for FUZZ_SECONDS; needs clang.
FUZZ_SECONDS ?= 60
fuzz: deps
	@sh scripts/deps.sh clang
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
		-DVOXLATHE_FUZZ=ON -DVOXLATHE_BENCH=OFF
	cmake --build build-fuzz --target wav_header_fuzz
	mkdir -p build-fuzz/corpus
	./build-fuzz/wav_header_fuzz -max_total_time=$(FUZZ_SECONDS) -close_fd_mask=2 build-fuzz/corpus

clean:
	rm -rf build build-sanitize build-fuzz
