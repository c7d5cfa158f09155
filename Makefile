# make run   install what is missing, build, start Norlet
# make test  the same set-up, then every suite
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bootstrap build bench clean fuzz-share

run: build
	@scripts/run

test: build
	@scripts/test

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

bench: build
	@scripts/bench

clean:
	rm -rf $(BUILD_DIR)

# The share server's request reader under libFuzzer (not part of the test suite).
FUZZ_SECONDS ?= 60
fuzz-share:
	@mkdir -p $(BUILD_DIR)/fuzz
	clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Inative/src \
	  tests/native/local_share/fuzz/request_reader_fuzz.cpp native/src/local_share/share_request.cpp \
	  native/src/local_share/share_text.cpp $$(pkg-config --libs icu-uc) -o $(BUILD_DIR)/fuzz/share_request_fuzz
	$(BUILD_DIR)/fuzz/share_request_fuzz -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=256 -max_len=20000
