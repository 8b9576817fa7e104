# Writes the AppStream file from its template: the long description of the
# package as paragraphs, the release dated by the package's date, and the
# size of the configuration window's screenshot as the build made it.
# cmake -DTEMPLATE=FILE.in -DOUTPUT=FILE -DDESCRIPTION_FILE=description.txt
#       -DSUMMARY=TEXT -DVERSION=V -DSOURCE_DATE_FILE=FILE -DWINDOW_PNG=FILE
#       -DSANDGLASS_APPSTREAM_ID=ID -DSANDGLASS_HOMEPAGE=URL -P metainfo.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var TEMPLATE OUTPUT DESCRIPTION_FILE SUMMARY VERSION SOURCE_DATE_FILE WINDOW_PNG
        SANDGLASS_APPSTREAM_ID SANDGLASS_HOMEPAGE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "metainfo.cmake: ${var} is not set")
    endif()
endforeach()

function(xml_escape var text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${var} "${text}" PARENT_SCOPE)
endfunction()

# Paragraphs are separated by empty lines; each becomes one <p>.
file(READ "${DESCRIPTION_FILE}" text)
string(STRIP "${text}" text)
string(REPLACE "\n\n" ";" paragraphs "${text}")
set(DESCRIPTION "")
foreach(paragraph IN LISTS paragraphs)
    string(REPLACE "\n" " " paragraph "${paragraph}")
    xml_escape(paragraph "${paragraph}")
    string(APPEND DESCRIPTION "    <p>${paragraph}</p>\n")
endforeach()
string(STRIP "${DESCRIPTION}" DESCRIPTION)
set(DESCRIPTION "    ${DESCRIPTION}")

# The summary starts with a capital, as AppStream wants.
string(SUBSTRING "${SUMMARY}" 0 1 first)
string(SUBSTRING "${SUMMARY}" 1 -1 rest)
string(TOUPPER "${first}" first)
xml_escape(SUMMARY "${first}${rest}")

include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
string(TIMESTAMP DATE "%Y-%m-%d" UTC)

# A PNG's width and height are the big-endian words at bytes 16 and 20.
file(READ "${WINDOW_PNG}" header LIMIT 24 HEX)
string(SUBSTRING "${header}" 32 8 width)
string(SUBSTRING "${header}" 40 8 height)
math(EXPR WINDOW_WIDTH "0x${width}")
math(EXPR WINDOW_HEIGHT "0x${height}")

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
