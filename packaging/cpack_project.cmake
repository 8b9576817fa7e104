# Read by cpack before it makes the package: the package's date becomes
# SOURCE_DATE_EPOCH, which CPack gives every member of the .deb.
set(SOURCE_DATE_FILE "${CPACK_SANDGLASS_SOURCE_DATE_FILE}")
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
