# Runs the art-reader fuzzer for SECONDS in a fresh folder of its own (WORK),
# seeded with the asset maker's PNG previews, and fails when it crashed, hung,
# leaked or went past its memory limit.
# Inputs: FUZZER, SEEDS (a list of PNG files), WORK, SECONDS.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(run ${WORK}/run)
set(corpus ${WORK}/corpus)
file(MAKE_DIRECTORY ${run} ${corpus} ${WORK}/artifacts)
foreach(seed IN LISTS SEEDS)
    if(NOT EXISTS ${seed})
        message(FATAL_ERROR "no seed ${seed}: build the target sandglass_data first")
    endif()
    file(COPY ${seed} DESTINATION ${corpus})
endforeach()

# 512 MB is far above what a picture of the largest member size needs, and far
# below what a picture that claims a huge size would take.
execute_process(
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=512
            -malloc_limit_mb=256 -max_len=16384 -print_final_stats=1
            -artifact_prefix=${WORK}/artifacts/ ${corpus}
    WORKING_DIRECTORY ${run}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzzer failed (${result}); inputs are in ${WORK}/artifacts")
endif()
message(STATUS "fuzzed the art reader for ${SECONDS} s")
