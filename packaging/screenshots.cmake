# Makes the AppStream file's two screenshots with the capture: the
# configuration window as it draws itself (mode 320x240x16 chosen, as it
# opens) and the picture of the show's pass 3000 in 640x480x16. The capture's
# own lines (the abort box) are shown only when it fails.
# cmake -DCAPTURE=PROGRAM -DDATA=DIR -DOUTPUT_DIR=DIR -P screenshots.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var CAPTURE DATA OUTPUT_DIR)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "screenshots.cmake: ${var} is not set")
    endif()
endforeach()
file(REMOVE_RECURSE "${OUTPUT_DIR}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}/frames")
foreach(run
        "--mode;320x240x16;--window;${OUTPUT_DIR}/config-window.png;--escape-at;0"
        "--mode;640x480x16;--frames;${OUTPUT_DIR}/frames;--passes;3000;--escape-at;3001")
    execute_process(COMMAND "${CAPTURE}" --data "${DATA}" ${run}
        OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "screenshots.cmake: the capture failed (${status}):\n${out}")
    endif()
endforeach()
file(RENAME "${OUTPUT_DIR}/frames/frame-03000.png" "${OUTPUT_DIR}/show.png")
file(REMOVE_RECURSE "${OUTPUT_DIR}/frames")
