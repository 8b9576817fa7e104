# Debian's hardening flags for the Release build, which the package is made
# from: stack protector, fortified libc calls, format checks, full RELRO with
# bind-now. Taken from dpkg-buildflags (with bind-now asked for) when it is
# there, else the same values as Debian 12 gives. Of its flags, -g and -O2 are
# left out (the Release build sets -O2 itself; the package ships no debug
# symbols), and its -ffile-prefix-map, made for the folder it was called in, is
# replaced by maps of the source and the build folder, so that no path of the
# machine that built it ends up in a binary.
# Sets SANDGLASS_HARDENING_COMPILE and SANDGLASS_HARDENING_LINK (lists).

set(SANDGLASS_HARDENING_COMPILE
    -fstack-protector-strong -Wformat -Werror=format-security -Wdate-time -D_FORTIFY_SOURCE=2)
set(SANDGLASS_HARDENING_LINK -Wl,-z,relro -Wl,-z,now)
set(SANDGLASS_HARDENING_SOURCE "Debian 12's values (no dpkg-buildflags)")

find_program(SANDGLASS_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(SANDGLASS_DPKG_BUILDFLAGS)
if(SANDGLASS_DPKG_BUILDFLAGS)
    set(compile)
    foreach(kind CXXFLAGS CPPFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
                ${SANDGLASS_DPKG_BUILDFLAGS} --get ${kind}
            OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (status ${status})")
        endif()
        separate_arguments(flags UNIX_COMMAND "${flags}")
        list(FILTER flags EXCLUDE REGEX "^(-g|-O[0-9s]?|-f(file|debug|macro)-prefix-map=.*)$")
        if(kind STREQUAL LDFLAGS)
            set(SANDGLASS_HARDENING_LINK ${flags})
        else()
            list(APPEND compile ${flags})
        endif()
    endforeach()
    set(SANDGLASS_HARDENING_COMPILE ${compile})
    set(SANDGLASS_HARDENING_SOURCE "dpkg-buildflags")
endif()
# The build folder's map comes last: the build folder may lie inside the
# source folder, and GCC tries the last map given first.
list(APPEND SANDGLASS_HARDENING_COMPILE
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
list(JOIN SANDGLASS_HARDENING_COMPILE " " compile)
list(JOIN SANDGLASS_HARDENING_LINK " " link)
message(STATUS "Hardening flags of the Release build (${SANDGLASS_HARDENING_SOURCE}): "
    "${compile} ${link}")
