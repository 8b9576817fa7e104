# Makes one gzipped man page from a program's own --version and --help.
# cmake -DHELP2MAN=PATH -DPROGRAM=PATH -DSECTION=N -DOUTPUT=FILE.gz
#       "-DSEE_ALSO=name(N);..." -DSOURCE_DATE_FILE=FILE -DINCLUDE=FILE.h2m
#       -P man_page.cmake
# INCLUDE is help2man's include file: the sections that --help cannot hold.
#
# --version gives two lines, "NAME (Sandglass) VERSION" and the purpose; the
# first is the page's version, the purpose (as "verb phrase", lower case and
# without its full stop) the one-line description under NAME.
cmake_minimum_required(VERSION 3.25)
foreach(var HELP2MAN PROGRAM SECTION OUTPUT SEE_ALSO SOURCE_DATE_FILE INCLUDE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "man_page.cmake: ${var} is not set")
    endif()
endforeach()

execute_process(COMMAND ${PROGRAM} --version
    OUTPUT_VARIABLE version_text RESULT_VARIABLE status)
string(REPLACE "\n" ";" version_lines "${version_text}")
list(LENGTH version_lines count)
if(NOT status EQUAL 0 OR count LESS 2)
    message(FATAL_ERROR "man_page.cmake: '${PROGRAM} --version' did not give a name line "
        "and a purpose line (status ${status})")
endif()
list(GET version_lines 0 version_line)
list(GET version_lines 1 purpose)
string(SUBSTRING "${purpose}" 0 1 first)
string(SUBSTRING "${purpose}" 1 -1 rest)
string(TOLOWER "${first}" first)
string(REGEX REPLACE "\\.$" "" rest "${rest}")

get_filename_component(page ${OUTPUT} NAME_WLE)
set(roff ${OUTPUT}.tmp/${page})
file(MAKE_DIRECTORY ${OUTPUT}.tmp)
# SEE ALSO names the other pages of the package.
set(see_also "[SEE ALSO]\n")
set(separator "")
foreach(other ${SEE_ALSO})
    string(REGEX MATCH "^(.*)\\((.*)\\)$" matched "${other}")
    if("${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" STREQUAL "${page}")
        continue()
    endif()
    string(APPEND see_also "${separator}.BR ${CMAKE_MATCH_1} (${CMAKE_MATCH_2})")
    set(separator ",\n")
endforeach()
file(WRITE ${OUTPUT}.tmp/see-also.h2m "${see_also}\n")

# help2man dates the page by SOURCE_DATE_EPOCH: the package's date.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
# --version-string keeps the purpose line from being appended to the page
# a second time; the page still shows the program's own version line.
execute_process(COMMAND ${HELP2MAN} --no-info --section=${SECTION} "--name=${first}${rest}"
        "--version-string=${version_line}" --include=${INCLUDE}
        --include=${OUTPUT}.tmp/see-also.h2m
        --output=${roff} ${PROGRAM}
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "man_page.cmake: help2man failed on ${PROGRAM}")
endif()
# Debian wants man pages compressed with gzip -9, without a time stamp (-n).
execute_process(COMMAND gzip -9nf ${roff} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "man_page.cmake: gzip failed on ${roff}")
endif()
file(RENAME ${roff}.gz ${OUTPUT})
file(REMOVE_RECURSE ${OUTPUT}.tmp)
