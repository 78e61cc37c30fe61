# Runs one fuzzer for a bounded time on a fresh copy of its seeds, so that
# the committed corpus is never changed by a run. Crash inputs are left in
# WORK for a look afterwards.
foreach(var FUZZER SEEDS DICT WORK SECONDS MAX_LEN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "run_fuzzer.cmake needs -D${var}=...")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus")
file(COPY "${SEEDS}/" DESTINATION "${WORK}/corpus")

execute_process(
    COMMAND "${FUZZER}"
        -max_total_time=${SECONDS}
        -max_len=${MAX_LEN}
        -timeout=10
        -rss_limit_mb=2048
        -dict=${DICT}
        -artifact_prefix=${WORK}/
        -print_final_stats=1
        "${WORK}/corpus"
    WORKING_DIRECTORY "${WORK}"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${result}); the input is in ${WORK}")
endif()
