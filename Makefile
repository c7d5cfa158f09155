# make run   install what is missing, build, start Norlet
# make test  the same set-up, then every suite
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bootstrap build bench clean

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
