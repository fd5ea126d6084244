# platform/ is the bottom layer: it includes no header of another folder of this project and links
# none of its libraries, so it builds and tests alone and base/ may use it without a cycle. Its tests
# may use the shared test support (tests/support), which itself links no library of the project.
# Run by CTest: cmake -DSOURCE_DIR=<project> -DLINKED=<platform's link libraries, "|"-separated> -P <this>
cmake_minimum_required(VERSION 3.25)

set(faults "")

file(GLOB_RECURSE sources "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/platform/*.c")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS includes)
        if(line MATCHES "\"tests/support/" AND name MATCHES "^platform/(.+/)?tests/")
            continue()
        endif()
        if(NOT line MATCHES "\"platform/")
            string(APPEND faults "  ${name}: ${line}\n")
        endif()
    endforeach()
endforeach()

# The project's own libraries, by the names their folders give them.
file(GLOB_RECURSE listFiles "${SOURCE_DIR}/*/CMakeLists.txt")
set(projectLibraries "")
foreach(listFile IN LISTS listFiles)
    file(STRINGS "${listFile}" calls REGEX "teal_library\\([A-Za-z0-9_]+")
    foreach(call IN LISTS calls)
        string(REGEX REPLACE ".*teal_library\\(([A-Za-z0-9_]+).*" "\\1" library "${call}")
        list(APPEND projectLibraries "${library}")
    endforeach()
endforeach()
string(REPLACE "|" ";" linked "${LINKED}")
foreach(library IN LISTS linked)
    if(library IN_LIST projectLibraries AND NOT library STREQUAL "platform")
        string(APPEND faults "  platform links the project's library ${library}\n")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "platform/ reaches above itself:\n${faults}")
endif()
