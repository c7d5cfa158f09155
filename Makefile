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

# The import readers (CSV, JSON, ICS, SpreadsheetML, ZIP) under libFuzzer, each
# seeded from the fixture corpus; not part of the test suite. libstdc++ 12
# hides <expected> unless __cpp_concepts says C++20 concepts are complete:
# clang 16 has what it needs (clang 14 lacks conditionally trivial
# destructors) but reports an older value, so the value is given here.
.PHONY: fuzz-import
FUZZ_IMPORT_CXX ?= clang++-16
FUZZ_IMPORT_DIR := $(BUILD_DIR)/fuzz-import
FUZZ_IMPORT_SECONDS = $(if $(filter file,$(origin FUZZ_SECONDS)),30,$(FUZZ_SECONDS))
FUZZ_IMPORT_TARGETS := csv json ics spreadsheetml zip
FUZZ_IMPORT_SOURCES := classify delimited_reader ics_reader json_reader korvia_text_reader probe_result \
  read_import_records source_app source_record spreadsheetml_reader text xml_pull zip_reader
FUZZ_IMPORT_FLAGS := -std=c++2b -D__cpp_concepts=202002L -Wno-macro-redefined -Wall -Wextra -Werror -O1 -g \
  -fsanitize=address,undefined -fno-sanitize-recover=all -Inative/src -MMD -MP
FUZZ_IMPORT_OBJECTS := $(FUZZ_IMPORT_SOURCES:%=$(FUZZ_IMPORT_DIR)/obj/%.o)
FUZZ_IMPORT_BINARIES := $(FUZZ_IMPORT_TARGETS:%=$(FUZZ_IMPORT_DIR)/%_fuzz)

$(FUZZ_IMPORT_DIR)/obj/%.o: native/src/import_probe/%.cpp
	@mkdir -p $(@D)
	$(FUZZ_IMPORT_CXX) $(FUZZ_IMPORT_FLAGS) -fsanitize=fuzzer-no-link -c $< -o $@

$(FUZZ_IMPORT_DIR)/%_fuzz: tests/native/import_probe/fuzz/%_fuzz.cpp $(FUZZ_IMPORT_OBJECTS)
	$(FUZZ_IMPORT_CXX) $(FUZZ_IMPORT_FLAGS) -fsanitize=fuzzer $< $(FUZZ_IMPORT_OBJECTS) \
	  $$(pkg-config --libs icu-uc zlib) -o $@

.SECONDARY: $(FUZZ_IMPORT_OBJECTS)
-include $(wildcard $(FUZZ_IMPORT_DIR)/obj/*.d $(FUZZ_IMPORT_DIR)/*.d)

.PHONY: fuzz-import-compiler
fuzz-import-compiler:
	@command -v $(FUZZ_IMPORT_CXX) >/dev/null || scripts/bootstrap --packages scripts/fuzz-packages.txt

# New inputs go to build/fuzz-import/corpus/<reader>; the fixtures are only read.
fuzz-import: fuzz-import-compiler $(FUZZ_IMPORT_BINARIES)
	@set -e; for t in $(FUZZ_IMPORT_TARGETS); do \
	  mkdir -p $(FUZZ_IMPORT_DIR)/corpus/$$t; \
	  echo "[fuzz-import] $$t for $(FUZZ_IMPORT_SECONDS) s" >&2; \
	  $(FUZZ_IMPORT_DIR)/$${t}_fuzz -max_total_time=$(FUZZ_IMPORT_SECONDS) -rss_limit_mb=256 -max_len=65536 \
	    -timeout=10 -print_final_stats=1 -artifact_prefix=$(FUZZ_IMPORT_DIR)/$$t- \
	    $$(test -f tests/native/import_probe/fuzz/$$t.dict && echo -dict=tests/native/import_probe/fuzz/$$t.dict) \
	    $(FUZZ_IMPORT_DIR)/corpus/$$t tests/native/import_probe/fixtures/inputs; \
	done
