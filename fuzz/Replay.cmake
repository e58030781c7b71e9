# One fuzz ctest: the seeds, then a fixed number of mutations from a fixed random
# seed, in a work folder of its own (libFuzzer adds what it finds to the first one).
# An input counts as hung only after TIMEOUT seconds, a bound a loaded machine does
# not reach. No input of a replay is more than a few megabytes, so one allocation
# past MALLOC_LIMIT_MB is a count of the input taken at its word: the run stops there.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus)
execute_process(
  COMMAND ${TARGET} -seed=1 -runs=${RUNS} -timeout=${TIMEOUT} -rss_limit_mb=2048 -malloc_limit_mb=${MALLOC_LIMIT_MB}
          -artifact_prefix=${WORK}/ -print_final_stats=1 ${WORK}/corpus ${SEEDS}
  RESULT_VARIABLE failed)
if(failed)
  file(GLOB artifacts ${WORK}/crash-* ${WORK}/leak-* ${WORK}/timeout-* ${WORK}/oom-*)
  message(FATAL_ERROR "${TARGET} failed (${failed}); inputs kept: ${artifacts}")
endif()
