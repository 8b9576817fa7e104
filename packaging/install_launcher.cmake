# Installs the launcher, the tools and the desktop entry; included by the
# install script, which sets SANDGLASS_LAUNCHER_FILE, SANDGLASS_TOOL_FILES,
# SANDGLASS_OBJCOPY, SANDGLASS_STRIP, SANDGLASS_DESKTOP_IN, SANDGLASS_WORK_DIR,
# SANDGLASS_BINDIR and SANDGLASS_DATADIR.
#
# The launcher and the tools, which serve only this demo, go where Debian keeps
# games, PREFIX/games, for the system's own prefixes (/usr, /usr/local), and
# into bin/ for any other prefix (a home folder). The desktop entry names the
# launcher by its full path: games/ is not on every session's PATH.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$")
    set(launcher_dir "${CMAKE_INSTALL_PREFIX}/games")
else()
    set(launcher_dir "${CMAKE_INSTALL_PREFIX}/${SANDGLASS_BINDIR}")
endif()
file(INSTALL DESTINATION "${launcher_dir}" TYPE PROGRAM
    FILES "${SANDGLASS_LAUNCHER_FILE}" ${SANDGLASS_TOOL_FILES})
# Stripped when asked (cmake --install --strip, CPack), and without the
# compilers' version notes (.comment), which say nothing to a user.
foreach(tool IN LISTS SANDGLASS_TOOL_FILES)
    get_filename_component(name "${tool}" NAME)
    set(installed "$ENV{DESTDIR}${launcher_dir}/${name}")
    if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND "${SANDGLASS_STRIP}" "${installed}" RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "strip failed on ${installed}")
        endif()
    endif()
    execute_process(COMMAND "${SANDGLASS_OBJCOPY}" --remove-section=.comment "${installed}"
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "objcopy failed on ${installed}")
    endif()
endforeach()

# Exec= quoting: the path in double quotes with \ " ` $ escaped, % doubled;
# then the desktop file's own escaping doubles every backslash again.
set(exec "${launcher_dir}/sandglass")
string(REGEX REPLACE "([\\\"`$])" "\\\\\\1" exec "${exec}")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "\\" "\\\\" exec "${exec}")
set(SANDGLASS_LAUNCHER "\"${exec}\"")
# One entry per prefix, so installs into two prefixes at once do not share it.
string(SHA1 prefix_key "${CMAKE_INSTALL_PREFIX}")
set(entry "${SANDGLASS_WORK_DIR}/desktop-${prefix_key}/sandglass.desktop")
configure_file("${SANDGLASS_DESKTOP_IN}" "${entry}" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${SANDGLASS_DATADIR}/applications"
    TYPE FILE FILES "${entry}")
