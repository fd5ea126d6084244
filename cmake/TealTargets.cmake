# Helpers that turn a folder into a library and its tests/ folder into a test program.
# Sources are found by glob so that adding a file needs no edit here.

# Precompiled headers: the standard, JSON and Boost headers nearly every file includes (and
# GoogleTest for test programs) are parsed once per target instead of once per file. Off by
# default so that a missing include still fails the everyday build; scripts/test turns it on.
option(TEAL_PCH "Precompile the common third-party headers of each library and test program" OFF)
set(TEAL_PCH_HEADERS <algorithm> <chrono> <filesystem> <fstream> <functional> <map> <memory>
    <mutex> <optional> <sstream> <string> <string_view> <thread> <vector>
    <boost/format.hpp> <nlohmann/json.hpp>)

# teal_precompile(<target> <source count> [<extra headers>...])
# A target of a few files would spend more on its precompiled header than it saves.
function(teal_precompile name count)
    if(TEAL_PCH AND count GREATER_EQUAL 4)
        target_precompile_headers(${name} PRIVATE ${TEAL_PCH_HEADERS} ${ARGN})
    endif()
endfunction()

# teal_library(<name> [SHARED] [EXCLUDE <regex>...] [LINK <targets>...])
# Collects every .cpp below the current folder, except tests/ folders and sub-folders that are
# libraries of their own (they hold a CMakeLists.txt).
function(teal_library name)
    cmake_parse_arguments(ARG "SHARED" "" "EXCLUDE;LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(n IN LISTS nested)
        get_filename_component(ndir ${n} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${ndir}/")
    endforeach()
    list(FILTER sources EXCLUDE REGEX "/tests/")
    list(FILTER sources EXCLUDE REGEX "/fuzz/")
    foreach(rx IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${rx}")
    endforeach()
    if(NOT sources)
        # A folder whose code has not been written yet still yields a linkable library.
        set(placeholder ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${placeholder} "// ${name} has no sources yet\n")
        set(sources ${placeholder})
    endif()
    if(ARG_SHARED)
        add_library(${name} SHARED ${sources})
    else()
        add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    list(LENGTH sources count)
    teal_precompile(${name} ${count})
endfunction()

# teal_tests(<name> [LINK <targets>...])
# One test program from every .cpp below tests/ folders of the current folder (not of nested
# libraries), registered with CTest test by test.
function(teal_tests name)
    if(NOT TEAL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources INCLUDE REGEX "/tests/")
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(n IN LISTS nested)
        get_filename_component(ndir ${n} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^${ndir}/")
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE TEAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TEAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    list(LENGTH sources count)
    teal_precompile(${name} ${count} <gmock/gmock.h> <gtest/gtest.h>)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
