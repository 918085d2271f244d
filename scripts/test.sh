#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test: the whole suite on the
# Release build (GUI tests under a virtual X display), then the processor, engine and GUI tests
# again on a build with AddressSanitizer and UndefinedBehaviorSanitizer, then the thread stress test
# and the picture store's decoding threads on a build with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/bootstrap.sh
jobs="$(nproc)"

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$jobs"
xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure --parallel "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_BENCH=OFF
cmake --build build-asan --parallel "$jobs" --target processor_tests engine_tests engine_realtime_tests qva_dsp_tests qva_gui_tests editor_tests \
    processor_stress_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" -L 'processor|engine|gui|stress'

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREL_SANITIZE_THREAD=ON -DOSTREL_BUILD_BENCH=OFF
cmake --build build-tsan --parallel "$jobs" --target processor_stress_tests qva_gui_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
    OSTREL_STRESS_SECONDS=4 \
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-tsan --output-on-failure --no-tests=error \
    -L stress
# The picture store's decoding threads.
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
    xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-tsan --output-on-failure --no-tests=error \
    -R '^PictureStore\.'

