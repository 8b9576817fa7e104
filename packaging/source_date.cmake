# The package's one date, as SOURCE_DATE_EPOCH: the environment's when set,
# else the last commit's, else a stated constant (a tree without git). Every
# dated file of the package (man pages, changelog, AppStream release, the
# .deb's own timestamps) takes it from the file this writes, so a rebuild of
# the same commit gives the same bytes.
#   cmake -DSOURCE_DIR=DIR -DOUTPUT=FILE -P source_date.cmake   writes FILE,
#       touching it only when the date changed
#   include(source_date.cmake) with SOURCE_DATE_FILE set        sets
#       ENV{SOURCE_DATE_EPOCH} from that file
cmake_minimum_required(VERSION 3.25)
# 2026-01-01 00:00:00 UTC, for a tree without git.
set(SANDGLASS_SOURCE_DATE_FALLBACK 1767225600)

if(DEFINED SOURCE_DATE_FILE)
    file(READ "${SOURCE_DATE_FILE}" epoch)
    string(STRIP "${epoch}" epoch)
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    return()
endif()
foreach(var SOURCE_DIR OUTPUT)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "source_date.cmake: ${var} is not set")
    endif()
endforeach()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(epoch STREQUAL "")
    find_program(git git)
    if(git AND EXISTS "${SOURCE_DIR}/.git")
        execute_process(COMMAND "${git}" -C "${SOURCE_DIR}" log -1 --format=%ct
            OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status
            ERROR_QUIET)
        if(NOT status EQUAL 0)
            set(epoch "")
        endif()
    endif()
endif()
if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch ${SANDGLASS_SOURCE_DATE_FALLBACK})
endif()
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${epoch}\n")
