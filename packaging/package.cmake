# The Debian package, made by CPack's DEB generator from the install rules
# (./sandglass.sh package, or cpack in a build folder): sandglass_VERSION_ARCH.deb
# in the build folder. Included from the top folder, where CPack must run.
# The folders that CPack stages get the umask's permissions: run it with
# umask 022, as ./sandglass.sh does.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sandglass)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SANDGLASS_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The library packages the programs need, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
# The long description, paragraph by paragraph, is the one the AppStream file
# gives (description.txt); Debian marks an empty line with " .".
file(READ ${CMAKE_CURRENT_LIST_DIR}/description.txt description)
string(STRIP "${description}" description)
string(REPLACE "\n\n" "\n.\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/description.txt)
# ffmpeg makes the capture's videos; nothing else needs it.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ffmpeg)
# The .deb's own timestamps: the package's date, read when cpack runs.
set(CPACK_SANDGLASS_SOURCE_DATE_FILE ${SANDGLASS_SOURCE_DATE_FILE})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_project.cmake)
include(CPack)
