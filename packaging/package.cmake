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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "late-1990s style demo with module music")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Sandglass shows software-rendered effects in a 320 x 200 picture, full-screen,
following an XM module that plays for about three minutes: textured tunnels,
a lens, a polar texture, faded and cross-faded screens, rotated and zoomed
sprites and a morphing cloud of balls. The music is its only clock.
.
Photosensitivity warning: this demo contains flashing images, which may
trigger seizures in people with photosensitive epilepsy.
.
The package holds the demo with its data and a desktop entry, and its tools:
sfl (the file-library tool for the demo's data file), sandglass-assets (makes
the data from code) and sandglass-capture (runs the show on a virtual clock
and writes its frames, sound and a trace to files).")
include(CPack)
