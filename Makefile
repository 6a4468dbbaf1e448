# The README's two commands. `make run` installs what the build needs (only what is missing), builds, stages
# the program folder, brings it to drive C and starts Tavelin there; `make test` installs, configures, builds and runs every test.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
PACKAGES := cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev \
  zlib1g-dev libssl-dev libicu-dev libjpeg-dev libgif-dev libmecab-dev mecab-ipadic-utf8 \
  qt6-base-dev qt6-multimedia-dev fonts-ipafont-gothic fonts-ipafont-mincho poppler-utils libsqlite3-dev lld
PACKAGES += libgcab-dev cabextract
PACKAGES += libcurl4-openssl-dev libgmime-3.0-dev openssl python3-aiosmtpd
PACKAGES += dovecot-pop3d
# The desktop check: an X server without a display and a window manager that frames windows.
PACKAGES += xvfb openbox libxcb1-dev

.PHONY: deps configure build run test bench stress fuzz asan each-source library-deps format-check clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  SUDO=""; [ "$$(id -u)" -ne 0 ] && SUDO=sudo; \
	  $$SUDO apt-get update && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then cmake -S . -B $(BUILD_DIR) -G Ninja; fi

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Only the two programs and their folder are built for it, not the tests. The programs run from their folder
# on drive C ("C:\Zimra\ZimData"), which the install step makes from the staged folder and then brings newer
# programs and shipped files to, never over what a person wrote there (data/install_folder.h).
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target stage_tavelin stage_lettrio install_zimdata
	@folder="$$($(BUILD_DIR)/data/install_zimdata $(BUILD_DIR)/stage/ZimData)" && cd "$$folder" && ./Tavelin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory library-deps

# Every library names among its dependencies each library whose symbols it takes (cmake/check_library_deps.py):
# seconds, over the libraries the build made.
library-deps:
	python3 cmake/check_library_deps.py $(BUILD_DIR)

# The engine beside SQLite on the programs' workload (doc/performance.md): builds the benchmarks and prints the
# table of ratios.
bench: PACKAGES += libbenchmark-dev
bench: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DTAVELIN_BENCH=ON >/dev/null
	cmake --build $(BUILD_DIR) -j $(JOBS) --target engine_sqlite_bench select_sqlite_bench remote_local_bench \
	  day_totals_bench month_record_bench client_records_bench grid_rows_bench saved_records_bench
	$(BUILD_DIR)/bench/engine_sqlite_bench
	$(BUILD_DIR)/bench/select_sqlite_bench
	$(BUILD_DIR)/bench/remote_local_bench
	$(BUILD_DIR)/bench/day_totals_bench
	$(BUILD_DIR)/bench/month_record_bench
	$(BUILD_DIR)/bench/client_records_bench
	$(BUILD_DIR)/bench/grid_rows_bench
	$(BUILD_DIR)/bench/saved_records_bench

# The randomized tests at full size (among them a disk filled up sixty times under transactions and an
# exclusive table, db/cursor/table_full_disk_test.cpp), 500 kills of a table writer
# (db/cursor/table_kill_test.cpp) and every file call of every writing operation failed, killed and cut off
# by a power cut (db/cursor/table_fault_sweep_test.cpp): minutes, not part of `make test`, which runs them
# small.
stress: build
	cd $(BUILD_DIR) && TAVELIN_STRESS=1 ctest -R Random --output-on-failure -j $(JOBS)
	cd $(BUILD_DIR) && TABLE_KILL_COUNT=500 db/cursor/db_cursor_tests --gtest_filter='TableKillTest.*'
	cd $(BUILD_DIR) && TAVELIN_STRESS=1 db/cursor/db_cursor_tests --gtest_filter='Operations/TableFaultSweepTest.*'

# Every fuzz target for FUZZ_SECONDS, side by side at low priority (fuzz/run_fuzzers).
FUZZ_SECONDS ?= 60
fuzz: build
	fuzz/run_fuzzers $(BUILD_DIR) $(FUZZ_SECONDS)

# The damage tests (suites named *Damaged*) of the mail program, its network and cabinet layers and the weekly
# sheet under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
ASAN_DIR ?= build-asan
ASAN_TESTS := platform/mailnet/platform_mailnet_tests platform/cab/platform_cab_tests app/week/app_week_tests \
  mail/receive/mail_receive_tests
asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer" >/dev/null
	cmake --build $(ASAN_DIR) -j $(JOBS) --target $(notdir $(ASAN_TESTS))
	cd $(ASAN_DIR) && for t in $(ASAN_TESTS); do ./$$t --gtest_filter='*Damaged*' || exit 1; done

# Every source of the libraries, programs and tests compiled by itself, outside the unity batches, in a build
# folder of its own (doc/architecture.md, Build): a file that builds only because another file of its batch
# includes what it uses fails here. Only the compiles run, no links. Run it before landing a change of
# includes. It is not part of `make test`: on 4 jobs it took 28 minutes with none of its objects in the
# compiler cache (98 minutes of compiling, on a shared machine), a few minutes after a change of a few headers.
SOURCES_DIR ?= build-sources
each-source: deps
	cmake -S . -B $(SOURCES_DIR) -G Ninja -DTAVELIN_UNITY_BUILD=OFF >/dev/null
	ninja -C $(SOURCES_DIR) -k 0 -j $(JOBS) $$(ninja -C $(SOURCES_DIR) -t targets all | \
	  sed -n 's/^\([^:]*\.o\): CXX_COMPILER.*/\1/p' | grep -v -e '_fuzz\.dir/' -e '^fuzz/')

# The lines changed since the branch left FORMAT_BASE (main by default), committed or not (a new file once it
# is added to git), checked against .clang-format; fails and prints the layout it wants when they differ. Only
# those lines: the rest of the tree keeps the layout it has, and a change never reformats what it did not touch.
FORMAT_BASE ?= main
format-check: PACKAGES += clang-format
format-check: deps
	@base=$$(git merge-base $(FORMAT_BASE) HEAD) || exit 1; \
	out=$$(git clang-format --diff --extensions cpp,h $$base 2>&1); status=$$?; \
	case "$$out" in \
	  "no modified files to format"|"clang-format did not modify any files") echo "$$out"; exit 0;; \
	esac; \
	echo "$$out"; \
	[ $$status -ne 0 ] || [ -n "$$out" ] && { echo "The changed lines above are not laid out as .clang-format says" \
	  "(git clang-format $$base formats them)."; exit 1; }

clean:
	rm -rf $(BUILD_DIR)
