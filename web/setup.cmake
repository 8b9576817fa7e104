# Settings of the web build (emscripten), read by the top-level list before it looks
# for the libraries: pkg-config sees only the web builds of SDL2, SDL2_ttf, FreeType and
# libopenmpt (scripts/web-deps.sh), and the data come from a native build, whose asset
# maker made them.
set(SANDGLASS_WEB_DEPS ${CMAKE_SOURCE_DIR}/build/web-deps/prefix CACHE PATH
    "Prefix of the libraries built for the web by scripts/web-deps.sh")
set(SANDGLASS_NATIVE_BUILD ${CMAKE_SOURCE_DIR}/build/release CACHE PATH
    "A native build tree whose asset maker has made the demo's data")

if(NOT EXISTS ${SANDGLASS_WEB_DEPS}/lib/pkgconfig/sdl2.pc)
    message(FATAL_ERROR "web: no web libraries in '${SANDGLASS_WEB_DEPS}'; run scripts/web-deps.sh")
endif()
set(SANDGLASS_WEB_DATA ${SANDGLASS_NATIVE_BUILD}/play/sandglas.dat ${SANDGLASS_NATIVE_BUILD}/play/sandglas.xm)
foreach(file ${SANDGLASS_WEB_DATA} ${SANDGLASS_NATIVE_BUILD}/generated/DemoIcon.bmp
        ${SANDGLASS_NATIVE_BUILD}/generated/DemoBitmap.bmp)
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "web: '${file}' does not exist; build the native tree first"
            " (cmake --build ${SANDGLASS_NATIVE_BUILD})")
    endif()
endforeach()

# Host .pc files would bring host headers into the wasm compile.
set(ENV{PKG_CONFIG_LIBDIR} ${SANDGLASS_WEB_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# The toolchain finds libraries only under its roots; the .pc files name this one.
list(APPEND CMAKE_FIND_ROOT_PATH ${SANDGLASS_WEB_DEPS})

# Threads for the show's worker and the player; the loader catches exceptions.
add_compile_options(-pthread -fexceptions)
add_link_options(-pthread -fexceptions)

# The window's icon and bitmap, where the resources expect the asset maker's files.
foreach(name DemoIcon DemoIcon16 DemoIcon48 DemoIcon64 DemoBitmap)
    configure_file(${SANDGLASS_NATIVE_BUILD}/generated/${name}.bmp
        ${CMAKE_BINARY_DIR}/generated/${name}.bmp COPYONLY)
endforeach()
