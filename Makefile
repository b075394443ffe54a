# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
# Whether `build` also builds the benchmark programs of bench/micro (CI
# leaves them out: no test runs them).
BENCH ?= ON

# The fuzzing tree (clang, sanitizers) and how long `make test` fuzzes. An
# input that takes a minute counts as a hang: inputs of at most 1 KB take
# milliseconds, also on a busy machine.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 45
FUZZ_FLAGS   := -max_total_time=$(FUZZ_SECONDS) -max_len=1024 -timeout=60 -rss_limit_mb=2048 -close_fd_mask=1

.PHONY: deps configure build run test fuzz tsan clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_BENCH=$(BENCH) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velk -p 8080 -d examples

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory tsan

# Fuzzes the lexer and parser, then the readers of outside data (table
# files, XML, .ment, the table editor's text), the JPEG decoder and the wiki
# markup lexer, each for FUZZ_SECONDS, from the seeds in tests/fuzz/; the
# inputs found stay in $(FUZZ_BUILD)/*_corpus for the next run. A crash,
# leak, hang or undefined behaviour fails with the end of the log; the input
# that caused it is written to $(FUZZ_BUILD)/crash-* (or leak-, timeout-,
# oom-).
FUZZ_TARGETS := parser_fuzz:tests/unit/parser reader_fuzz:tests/unit/io jpg_fuzz:tests/unit/jpg wiki_fuzz:tests/unit/wiki

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVELK_FUZZ=ON -DVELK_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target parser_fuzz reader_fuzz jpg_fuzz wiki_fuzz
	@for t in $(FUZZ_TARGETS); do \
	  name=$${t%%:*}; dir=$${t#*:}; seeds=tests/fuzz/$${name%_fuzz}_corpus; \
	  mkdir -p $(FUZZ_BUILD)/$${name%_fuzz}_corpus; \
	  echo "fuzzing $$name for $(FUZZ_SECONDS) s (log: $(FUZZ_BUILD)/$$name.log)"; \
	  if $(FUZZ_BUILD)/$$dir/$$name $(FUZZ_FLAGS) -artifact_prefix=$(FUZZ_BUILD)/ \
	        $(FUZZ_BUILD)/$${name%_fuzz}_corpus $$seeds >$(FUZZ_BUILD)/$$name.log 2>&1; \
	  then grep -E '^#[0-9]+[[:space:]]+DONE' $(FUZZ_BUILD)/$$name.log; \
	  else tail -n 60 $(FUZZ_BUILD)/$$name.log; echo "$$name found a fault"; exit 1; fi; \
	done

# ThreadSanitizer: runs of several workers at once, checked for data races.
# Builds only the server and the unit tests of shared state in $(TSAN_BUILD),
# then runs those tests and the server's end-to-end tests against it (the
# golden programs sent by eight clients at once among them), with their
# time-outs stretched. A race fails with TSan's report
# ($(TSAN_BUILD)/tsan-report.*).
TSAN_BUILD ?= build-tsan
TSAN_TESTS := run_limits_test timed_func_test safe_point_test util_array_test util_files_test \
              ram_update_test wiki_corpus_test types_test parallel_test tab_tree_test tab_oper_sets_test \
              jpg_picture_test runvelk_streamed_count_test runvelk_files_at_once_test trace_test \
              lazy_tree_test runvelk_colours_on_demand_test
empty :=
space := $(empty) $(empty)

tsan: deps
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELK_TSAN=ON -DVELK_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target velk $(TSAN_TESTS)
	@rm -f $(TSAN_BUILD)/tsan-report.*
	@cd $(TSAN_BUILD) && VELK_E2E_SLOW=10 \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$(abspath $(TSAN_BUILD))/tsan-report" \
	  ctest --output-on-failure -j $(JOBS) -R '^($(subst $(space),|,$(TSAN_TESTS))|e2e_server|e2e_wiki_server)$$' \
	  || { cat tsan-report.* 2>/dev/null; exit 1; }
	@if ls $(TSAN_BUILD)/tsan-report.* >/dev/null 2>&1; then cat $(TSAN_BUILD)/tsan-report.*; \
	  echo "ThreadSanitizer found a data race"; exit 1; fi

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
