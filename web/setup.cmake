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
set(SANDGLASS_WEB_DATA)
foreach(name IN LISTS SANDGLASS_DATA_FILE_NAMES)
    list(APPEND SANDGLASS_WEB_DATA ${SANDGLASS_NATIVE_BUILD}/play/${name})
endforeach()
foreach(file ${SANDGLASS_WEB_DATA} ${SANDGLASS_NATIVE_BUILD}/generated/DemoIcon.bmp
        ${SANDGLASS_NATIVE_BUILD}/generated/DemoBitmap.bmp
        ${SANDGLASS_NATIVE_BUILD}/generated/icons/32x32/apps/sandglass.png
        ${SANDGLASS_NATIVE_BUILD}/bin/sandglass-capture)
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

# Debian's Python, with fontTools (python3-fonttools) and brotli (python3-brotli), cuts
# the fonts and compresses the page; another python3 first on PATH may lack them.
set(SANDGLASS_WEB_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python that builds the page")
execute_process(COMMAND ${SANDGLASS_WEB_PYTHON} -c "import fontTools.subset, brotli"
    RESULT_VARIABLE python_missing OUTPUT_QUIET ERROR_QUIET)
if(python_missing)
    message(FATAL_ERROR "web: '${SANDGLASS_WEB_PYTHON}' lacks fontTools or brotli;"
        " install the Debian packages python3-fonttools and python3-brotli")
endif()

# The page embeds the UI fonts cut to the characters that the program draws (its
# texts are Latin-1 and a few punctuation marks), about 45 KB each in place of 0.7 MB.
# Sets each variable named in ARGN from its font file to the cut one, made at build
# time in the calling folder.
set(SANDGLASS_WEB_FONT_CHARACTERS "U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201D,U+2022,U+2026")
function(sandglass_web_subset_fonts)
    foreach(variable ${ARGN})
        get_filename_component(name "${${variable}}" NAME)
        set(cut ${CMAKE_CURRENT_BINARY_DIR}/web-fonts/${name})
        add_custom_command(OUTPUT ${cut}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/web-fonts
            COMMAND ${SANDGLASS_WEB_PYTHON} -m fontTools.subset "${${variable}}"
                --unicodes=${SANDGLASS_WEB_FONT_CHARACTERS} --layout-features=* --output-file=${cut}
            DEPENDS "${${variable}}"
            COMMENT "Cutting ${name} to the characters the program draws")
        set(${variable} ${cut} PARENT_SCOPE)
    endforeach()
endfunction()
