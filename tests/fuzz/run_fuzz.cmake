# Runs the file-library fuzzer for SECONDS in a fresh folder below WORK and
# fails when it crashed, hung, or left anything outside its working folder.
# Inputs: FUZZER, SFL (makes the seed libraries), WORK, SECONDS.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
set(box ${WORK}/box)
set(run ${box}/run)
set(corpus ${WORK}/corpus)
file(MAKE_DIRECTORY ${run} ${corpus} ${WORK}/seeds/sub ${WORK}/artifacts)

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
    COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=4096 -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${corpus}
    WORKING_DIRECTORY ${run}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the fuzzer failed (${result}); inputs are in ${WORK}/artifacts")
endif()

file(GLOB outside RELATIVE ${box} ${box}/*)
if(NOT outside STREQUAL "run")
    message(FATAL_ERROR "the fuzzer wrote outside its folder: ${outside}")
endif()
file(GLOB inside RELATIVE ${run} ${run}/*)
list(SORT inside)
if(NOT inside STREQUAL "lib.dat;sandbox;src.bin")
    message(FATAL_ERROR "unexpected files beside the sandbox: ${inside}")
endif()
message(STATUS "fuzzed for ${SECONDS} s; nothing written outside ${run}")
