# Thin wrapper over CMake: `make run` runs the program on the sample data, `make test` runs every test.
BUILD ?= build
CMAKE_ARGS ?=
# The program's working directory (`make run RUN_DIR=DIR` after `imdb-import --run-dir DIR`), where
# it reads ../data/data_actor_graph/ and data/Relazioni.txt, and the build folder seen from there.
RUN_DIR ?= run
LISTS := $(if $(filter run,$(RUN_DIR)),data,$(RUN_DIR)/../data)/data_actor_graph
RELATIONS := $(RUN_DIR)/data/Relazioni.txt
FROM_RUN := $(if $(filter run,$(RUN_DIR)),..,$(CURDIR))
# The whole output of the last `make run` on a terminal (the terminal shows it in short); its
# standard error goes to $(RUN_DIR)/last-run-stderr.txt beside it.
RUN_LOG := $(RUN_DIR)/last-run.txt
# What draws the results of that run, named at its end.
REPORT_COMMAND := make report$(if $(filter run,$(RUN_DIR)),, RUN_DIR=$(RUN_DIR))$(if $(filter build,$(BUILD)),, BUILD=$(BUILD))

.PHONY: build run run-mpi sample report test bench bench-versus bench-library bench-memory \
  bench-all clean

# Configures only when $(BUILD) has not been configured yet, or was with other CMAKE_ARGS: after
# that, `cmake --build` configures again by itself when a CMakeLists.txt changes.
CONFIGURED := $(BUILD)/configured-with.txt

build:
	@tools/install-build-deps.sh
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ ! -f $(BUILD)/build.ninja ] || \
	    [ "$$(cat $(CONFIGURED) 2>/dev/null)" != 'CMAKE_ARGS=$(CMAKE_ARGS)' ]; then \
	  rm -f $(CONFIGURED); \
	  echo "cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS)"; \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release $(CMAKE_ARGS) && \
	  echo 'CMAKE_ARGS=$(CMAKE_ARGS)' >$(CONFIGURED); \
	fi
	cmake --build $(BUILD)

# The sample is generated only when all three input files are missing, never over a user's data,
# and only for run/: with another RUN_DIR the lists must be there already, since the sample would
# go outside it.
OTHER_RUN_DIR := $(if $(filter run,$(RUN_DIR)),,$(RUN_DIR))
sample: build
	@tools/sample-if-missing.sh $(BUILD)/tools/generate-sample $(LISTS) $(RELATIONS) $(OTHER_RUN_DIR)

# On a terminal, run-view shows the counts, the listing's first lines, a progress bar per ranking,
# the program's standard error and the top of the final table, keeps the whole output in
# $(RUN_LOG) and its standard error beside it, and ends saying where the results are; elsewhere
# the output goes to stdout unchanged. On Ctrl-C, run-view stops the program and says where its
# partial output is; make, interrupted too, then ends with the interrupt's status by itself, so the
# recipe ends quietly rather than adding make's own line about it.
run: sample
	mkdir -p $(RUN_DIR)/visualization
	@if [ -t 1 ]; then \
	  echo "cd $(RUN_DIR) && $(FROM_RUN)/$(BUILD)/actor-centrality  (whole output in $(RUN_LOG))"; \
	  trap 'interrupted=1' INT; status=0; \
	  $(BUILD)/tools/run-view --log $(RUN_LOG) --run-dir $(RUN_DIR) --report-command '$(REPORT_COMMAND)' \
	    -- $(FROM_RUN)/$(BUILD)/actor-centrality || \
	    status=$$?; \
	  [ -n "$${interrupted-}" ] || exit $$status; \
	else \
	  echo "cd $(RUN_DIR) && $(FROM_RUN)/$(BUILD)/actor-centrality"; \
	  cd $(RUN_DIR) && $(FROM_RUN)/$(BUILD)/actor-centrality; \
	fi

# The MPI program on this machine: MPI_RANKS ranks of MPI_THREADS workers (by default the
# program's 12 workers in all). mpirun's merged output cuts the ranks' lines into one another, so
# it keeps each rank's output whole in $(RUN_DIR)/ranks/ instead, and rank-lines puts that together
# in the program's order as it grows: on a terminal run-view shows it in short, as `make run` does,
# and keeps the whole in $(MPI_LOG). --allow-run-as-root: as root (a container, CI) mpirun
# refuses to start without it; for a user it changes nothing.
MPI_RANKS ?= 2
MPI_THREADS ?= 6
MPI_LOG := $(RUN_DIR)/last-run-mpi.txt
MPI_JOB := $(FROM_RUN)/$(BUILD)/tools/rank-lines --ranks $(MPI_RANKS) --from ranks -- \
  mpirun --allow-run-as-root -np $(MPI_RANKS) --bind-to none --output-filename ranks:nocopy \
  $(FROM_RUN)/$(BUILD)/actor-centrality-mpi --threads $(MPI_THREADS)
run-mpi: sample
	@[ -x $(BUILD)/actor-centrality-mpi ] || { echo "$(BUILD)/actor-centrality-mpi was not built:" \
	  "it needs Open MPI (apt-get install openmpi-bin libopenmpi-dev, as root)"; exit 1; }
	mkdir -p $(RUN_DIR)/visualization
	rm -rf $(RUN_DIR)/ranks
	@if [ -t 1 ]; then \
	  echo "cd $(RUN_DIR) && $(MPI_JOB)  (whole output in $(MPI_LOG))"; \
	  trap 'interrupted=1' INT; status=0; \
	  $(BUILD)/tools/run-view --log $(MPI_LOG) --run-dir $(RUN_DIR) -- $(MPI_JOB) || status=$$?; \
	  [ -n "$${interrupted-}" ] || exit $$status; \
	else \
	  echo "cd $(RUN_DIR) && $(MPI_JOB)"; \
	  cd $(RUN_DIR) && $(MPI_JOB); \
	fi

# The visual report of the last run: $(RUN_DIR)/visualization/report.html.
report: build
	$(BUILD)/tools/actor-report --run-dir $(RUN_DIR)

# ctest's exit status, after the list of the tests it skipped, each with its reason.
test: build
	@echo "ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc)"
	@rm -f $(BUILD)/Testing/junit.xml; status=0; \
	ctest --test-dir $(BUILD) --output-on-failure -j $$(nproc) --output-junit Testing/junit.xml || \
	  status=$$?; \
	tools/list-skipped-tests.sh $(BUILD)/Testing/junit.xml; exit $$status

# The benchmark, not part of `make test`: writes BENCHMARKS.md (BENCH_SIZES=small: about 12 minutes).
bench:
	bench/run.sh

# The program side by side with the one of an earlier commit, alternated on the same data sets:
# `make bench-versus BEFORE=5d7554f [BENCH_SIZES=1m,3m]` adds its table to BENCHMARKS.md.
bench-versus:
	@tools/install-build-deps.sh time
	/usr/bin/python3 bench/versus.py --before $(BEFORE) $(if $(BENCH_SIZES),--sizes $(BENCH_SIZES))

# The engine's interface side by side with the program on the same data sets
# (`make bench-library [BENCH_SIZES=wikipedia,1m]`): adds its table to BENCHMARKS.md.
bench-library:
	@tools/install-build-deps.sh time
	/usr/bin/python3 bench/library.py $(if $(BENCH_SIZES),--sizes $(BENCH_SIZES))

# What the heap holds at the peak (heaptrack) and the machine's memory rates, after `make bench`
# (`make bench-memory [BEFORE=bfa35ef] [BENCH_SIZES=1m,padded]`, BEFORE measured beside it): adds
# its section to BENCHMARKS.md.
bench-memory:
	@tools/install-build-deps.sh heaptrack time linux-perf
	/usr/bin/python3 bench/memory.py $(if $(BEFORE),--before $(BEFORE)) $(if $(BENCH_SIZES),--sizes $(BENCH_SIZES))

# Every figure of BENCHMARKS.md from one commit in one go (about 70 minutes of a quiet machine):
# the benchmark with gen-10m and the shapes, the program beside the one of BEFORE (default
# bfa35ef) and beside the library call, the memory, and the MPI ranks.
bench-all:
	$(MAKE) bench BENCH_SIZES=all,10m,shapes4
	$(MAKE) bench-versus BEFORE=$(or $(BEFORE),bfa35ef) \
	  BENCH_SIZES=wikipedia,100k,1m,3m,10m,path,chain,padded
	$(MAKE) bench-library
	$(MAKE) bench-memory BEFORE=$(or $(BEFORE),bfa35ef)
	$(MAKE) build
	/usr/bin/python3 bench/mpi_bench.py

# The build folder and the benchmarks' (bench/run.sh builds in build-bench*, versus.py in build-versus,
# library.py in build-library, memory.py in build-memory).
clean:
	rm -rf $(BUILD) build-bench build-bench-stats build-bench-perf build-versus build-library \
	  build-memory
