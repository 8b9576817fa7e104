# Writes the package's share/doc files: the machine-readable copyright file
# and the Debian changelog, gzipped as Debian wants.
# cmake -DOUTPUT_DIR=DIR -DVERSION=V -DMAINTAINER="Name <mail>"
#       -DCOPYRIGHT_HEAD=copyright.in -DFONT_LICENSE=DEJAVU-LICENSE
#       -DSOURCE_DATE_FILE=FILE -P doc_files.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var OUTPUT_DIR VERSION MAINTAINER COPYRIGHT_HEAD FONT_LICENSE SOURCE_DATE_FILE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "doc_files.cmake: ${var} is not set")
    endif()
endforeach()
file(MAKE_DIRECTORY ${OUTPUT_DIR})

# The letters in the demo's pictures are drawn with the DejaVu fonts: their
# licence paragraph follows ours, for the installed data.
file(READ ${FONT_LICENSE} font)
string(FIND "${font}" "\nFiles: *\n" begin)
string(FIND "${font}" "\nFiles: debian/*" end)
if(begin LESS 0 OR end LESS begin)
    message(FATAL_ERROR "doc_files.cmake: no 'Files: *' paragraph in ${FONT_LICENSE}")
endif()
math(EXPR begin "${begin} + 10")
math(EXPR length "${end} - ${begin}")
string(SUBSTRING "${font}" ${begin} ${length} font_paragraph)
string(REGEX REPLACE "[ \t]+\n" "\n" font_paragraph "${font_paragraph}")
configure_file(${COPYRIGHT_HEAD} ${OUTPUT_DIR}/copyright @ONLY)
file(APPEND ${OUTPUT_DIR}/copyright "\nFiles: usr/share/sandglass/demo/*\n"
    "Comment: the letters in these pictures are drawn with the DejaVu fonts.\n${font_paragraph}")

# One entry for the packaged version, dated by the package's date
# (string(TIMESTAMP) reads SOURCE_DATE_EPOCH) so that a rebuild gives the same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${OUTPUT_DIR}/changelog
    "sandglass (${VERSION}) unstable; urgency=medium\n\n"
    "  * Release ${VERSION}.\n\n"
    " -- ${MAINTAINER}  ${date}\n")
execute_process(COMMAND gzip -9nf ${OUTPUT_DIR}/changelog RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "doc_files.cmake: gzip failed on ${OUTPUT_DIR}/changelog")
endif()
