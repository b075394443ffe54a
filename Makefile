# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

# The fuzzing tree (clang, sanitizers) and how long `make test` fuzzes.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 45
FUZZ_FLAGS   := -max_total_time=$(FUZZ_SECONDS) -max_len=1024 -timeout=10 -rss_limit_mb=2048 -close_fd_mask=1

.PHONY: deps configure build run test fuzz clean

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velk -p 8080 -d examples

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz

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

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD)
