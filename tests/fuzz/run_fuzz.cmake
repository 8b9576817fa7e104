# Runs the file-library fuzzer for SECONDS with JOBS parallel jobs in one
# working folder below WORK, and fails when it crashed, hung, or left
# anything behind: each job works in a folder of its own below TMPDIR (here
# WORK/box/tmp) and removes it at its end.
# Inputs: FUZZER, SFL (makes the seed libraries), WORK, SECONDS, JOBS.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(box ${WORK}/box)
set(run ${box}/run)
set(tmp ${box}/tmp)
set(corpus ${WORK}/corpus)
file(MAKE_DIRECTORY ${run} ${tmp} ${corpus} ${WORK}/seeds/sub ${WORK}/artifacts)

# Seeds: a small library with a plain, an empty and a foldered member.
file(WRITE ${WORK}/seeds/pic "0123456789abcdef")
file(WRITE ${WORK}/seeds/empty "")
file(WRITE ${WORK}/seeds/sub/deep.raw "deep")
execute_process(COMMAND ${SFL} create ${corpus}/seed1 pic empty sub/deep.raw
    WORKING_DIRECTORY ${WORK}/seeds RESULT_VARIABLE seeded OUTPUT_QUIET ERROR_QUIET)
if(NOT seeded EQUAL 0)
    message(FATAL_ERROR "could not make the seed library with ${SFL}")
endif()

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env TMPDIR=${tmp}
            ${FUZZER} -fork=${JOBS} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=4096 -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${corpus}
    WORKING_DIRECTORY ${run}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzzer failed (${result}); inputs are in ${WORK}/artifacts")
endif()

file(GLOB outside RELATIVE ${box} ${box}/*)
list(SORT outside)
if(NOT outside STREQUAL "run;tmp")
    message(FATAL_ERROR "the fuzzer wrote outside its folder: ${outside}")
endif()
file(GLOB left RELATIVE ${box} ${run}/* ${tmp}/fuzz_library.*)
if(left)
    message(FATAL_ERROR "the fuzzer left files behind: ${left}")
endif()
message(STATUS "fuzzed for ${SECONDS} s in ${JOBS} jobs; nothing left behind")
