# make run   install what is missing, build the program, start the local
#            service and Norlet pointed at it (make run SERVICE=https://...
#            for another; make run RESET=1 starts the local service afresh)
# make test  the same set-up, then build everything the suites run and run them
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test bootstrap configure program build bench clean package

# Only the program and what it loads: the test programs, benchmarks and fuzz
# targets are built by the targets that run them.
run: program
	@echo "[make] starting the local service and Norlet" >&2
	@SERVICE='$(SERVICE)' RESET='$(RESET)' scripts/run

test: build
	@scripts/test

bootstrap:
	@echo "[make] set-up: checking apt and npm packages" >&2
	@scripts/bootstrap

configure: bootstrap
	@echo "[make] configure: $(BUILD_DIR)" >&2
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

program: configure
	@echo "[make] build: the program ($(BUILD_DIR)/norlet)" >&2
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target norlet

build: configure
	@echo "[make] build: the program and every test program" >&2
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The benchmark programs are not part of the default build.
bench: build
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target norlet_benchmarks
	@scripts/bench

# The Debian package of the built program, into the build folder
# (build/norlet_<version>_amd64.deb); it packages the build, compiling nothing more.
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR)

# The fuzz targets live in a CMake build of their own, configured with clang
# and NORLET_FUZZ=ON; not part of the test suite. clang 16 is the first that
# compiles libstdc++ 12's <expected> (clang 14 lacks conditionally trivial
# destructors); scripts/fuzz-packages.txt brings it.
FUZZ_CXX ?= clang++-16
FUZZ_CC ?= $(subst clang++,clang,$(FUZZ_CXX))
FUZZ_BUILD_DIR := $(BUILD_DIR)/fuzz
FUZZ_SECONDS ?= 60

.PHONY: fuzz-compiler fuzz-configure fuzz-share fuzz-import
# Installs only what is missing: a machine with the compiler may still lack its OpenMP.
fuzz-compiler:
	@scripts/bootstrap --packages scripts/fuzz-packages.txt

# The configure also reads node_modules (the asset table), so the build's own set-up runs first.
fuzz-configure: bootstrap fuzz-compiler
	@cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DNORLET_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_C_COMPILER=$(FUZZ_CC) >/dev/null

# The share server's request reader, then its path, range, cookie and code rules.
fuzz-share: fuzz-configure
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target share_request_fuzz share_rules_fuzz
	$(FUZZ_BUILD_DIR)/tests/native/local_share/fuzz/share_request_fuzz -max_total_time=$(FUZZ_SECONDS) \
	  -rss_limit_mb=256 -max_len=20000
	$(FUZZ_BUILD_DIR)/tests/native/local_share/fuzz/share_rules_fuzz -max_total_time=$(FUZZ_SECONDS) \
	  -rss_limit_mb=256 -max_len=4096

# The import readers (CSV, JSON, ICS, SpreadsheetML, ZIP), each seeded from the
# fixture corpus. New inputs go to build/fuzz/corpus/<reader>; the fixtures are only read.
FUZZ_IMPORT_SECONDS = $(if $(filter file,$(origin FUZZ_SECONDS)),30,$(FUZZ_SECONDS))
FUZZ_IMPORT_TARGETS := csv json ics spreadsheetml zip note_zip

fuzz-import: fuzz-configure
	@cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target $(FUZZ_IMPORT_TARGETS:%=%_fuzz)
	@set -e; for t in $(FUZZ_IMPORT_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD_DIR)/corpus/$$t; \
	  echo "[fuzz-import] $$t for $(FUZZ_IMPORT_SECONDS) s" >&2; \
	  $(FUZZ_BUILD_DIR)/tests/native/import_probe/fuzz/$${t}_fuzz -max_total_time=$(FUZZ_IMPORT_SECONDS) \
	    -rss_limit_mb=256 -max_len=65536 -timeout=10 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD_DIR)/$$t- \
	    $$(test -f tests/native/import_probe/fuzz/$$t.dict && echo -dict=tests/native/import_probe/fuzz/$$t.dict) \
	    $(FUZZ_BUILD_DIR)/corpus/$$t tests/native/import_probe/fixtures/inputs; \
	done
