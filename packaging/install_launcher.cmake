# Installs the launcher and the desktop entry; included by the install script,
# which sets SANDGLASS_LAUNCHER_FILE, SANDGLASS_DESKTOP_IN, SANDGLASS_WORK_DIR,
# SANDGLASS_BINDIR and SANDGLASS_DATADIR.
#
# The launcher goes where Debian keeps games, PREFIX/games, for the system's
# own prefixes (/usr, /usr/local), and beside the tools in bin/ for any other
# prefix (a home folder). The desktop entry names it by its full path: games/
# is not on every session's PATH.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/*$")
    set(launcher_dir "${CMAKE_INSTALL_PREFIX}/games")
else()
    set(launcher_dir "${CMAKE_INSTALL_PREFIX}/${SANDGLASS_BINDIR}")
endif()
file(INSTALL DESTINATION "${launcher_dir}" TYPE PROGRAM FILES "${SANDGLASS_LAUNCHER_FILE}")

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
