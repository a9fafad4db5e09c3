# Runs a libFuzzer binary for SECONDS seconds on a fresh copy of the seed files in SEEDS (those matching
# SEED_PATTERN, *.xls unless given), with the crafted seeds SEED_MAKER writes (when given) beside them.
# Usage: cmake -DFUZZER=... [-DSEED_MAKER=...] -DSEEDS=... [-DSEED_PATTERN=*.txt] -DWORK=... -DSECONDS=60
#        -P RunFuzzSmoke.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
if(NOT SEED_PATTERN)
  set(SEED_PATTERN "*.xls")
endif()
file(GLOB seeds "${SEEDS}/${SEED_PATTERN}")
if(seeds)
  file(COPY ${seeds} DESTINATION "${WORK}/corpus")
endif()
# Full unwinding on malloc, so that leaks inside libgsf show its frames and meet the suppression.
set(ENV{ASAN_OPTIONS} "fast_unwind_on_malloc=0")
set(ENV{LSAN_OPTIONS} "suppressions=${CMAKE_CURRENT_LIST_DIR}/lsan.supp")
if(SEED_MAKER)
  execute_process(COMMAND "${SEED_MAKER}" "${WORK}/corpus" RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "the crafted seeds could not be written (exit ${made})")
  endif()
endif()
# A small file must cost at most a clear error: 2 GB of memory (with the sanitizers' own) and 20 s an input.
execute_process(
  COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=20 -rss_limit_mb=2048 -max_len=1048576
          -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/" "${WORK}/corpus"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (exit ${result}); the input is in ${WORK}/artifacts")
endif()
