# Layering that the compiler enforces. No target sees the source root: each
# library offers its dependents only the headers it names public. They are
# linked (symbolic links, same spelling: "platform/clock.h") into a folder of
# the build tree that is the library's one public include path. The library's
# own sources see every header of its folders through a private path of the
# same kind, and tests or tools that may look inside link <target>_internal.
#
# A header that is not named public stays inside its library: including it
# from elsewhere fails with "No such file", not silently.

# sandglass_headers(TARGET [FOLDERS dir...] [PUBLIC header...])
#   FOLDERS: folders (relative to the source root) whose headers the target's
#            own sources and <TARGET>_internal see; none for a pure view.
#   PUBLIC:  headers (relative to the source root) that dependents may include.
# An INTERFACE target (a view on headers of another library) takes PUBLIC only.
function(sandglass_headers target)
    cmake_parse_arguments(ARG "" "" "FOLDERS;PUBLIC" ${ARGN})
    set(root ${CMAKE_BINARY_DIR}/include)
    set(public ${root}/${target})
    set(internal ${root}/${target}_internal)
    file(REMOVE_RECURSE ${public} ${internal})

    foreach(header ${ARG_PUBLIC})
        _sandglass_link_header(${header} ${public})
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${public})
        return()
    endif()
    target_include_directories(${target} PUBLIC ${public})

    foreach(folder ${ARG_FOLDERS})
        file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
            ${CMAKE_SOURCE_DIR}/${folder}/*.h)
        foreach(header ${headers})
            _sandglass_link_header(${header} ${internal})
        endforeach()
    endforeach()
    if(ARG_FOLDERS)
        target_include_directories(${target} PRIVATE ${internal})
        add_library(${target}_internal INTERFACE)
        target_include_directories(${target}_internal INTERFACE ${internal})
        target_link_libraries(${target}_internal INTERFACE ${target})
    endif()
endfunction()

function(_sandglass_link_header header into)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${header})
        message(FATAL_ERROR "sandglass_headers: '${header}' does not exist")
    endif()
    get_filename_component(dir ${into}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${into}/${header} SYMBOLIC)
endfunction()
