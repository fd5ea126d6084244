# Helpers that turn a folder into a library and its tests/ folder into a test program.
# Sources are found by glob so that adding a file needs no edit here.

# teal_precompiled_headers(<target> <LIBRARY|TESTS>)
# With clang, the headers most files use (JSON, and GoogleTest for the tests) and the standard ones
# are precompiled, their templates instantiated there: files compile in half the time or less. The
# header is built once for all libraries and once for all test programs, each by a target of its own
# that compiles as they do (the same sanitizers and coverage, none of their defines), and every
# library or test program reuses it. clang loads the header lazily; GCC's much larger one costs more
# to load than it saves, so GCC builds (the everyday tree) compile the headers as before and so also
# catch an include a file forgot.
function(teal_precompiled_headers target kind)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        return()
    endif()
    string(TOLOWER ${kind} kind)
    set(owner teal_${kind}_pch)
    if(NOT TARGET ${owner})
        file(WRITE ${CMAKE_BINARY_DIR}/teal_pch.cpp "// Built only to make the shared precompiled headers.\n")
        add_library(${owner} OBJECT ${CMAKE_BINARY_DIR}/teal_pch.cpp)
        set(headers <nlohmann/json.hpp> <algorithm> <filesystem> <functional> <map> <memory> <string> <vector>)
        if(kind STREQUAL "tests")
            # What a test program's files are compiled with besides their folder's own.
            list(PREPEND headers <gtest/gtest.h> <gmock/gmock.h>)
            target_link_libraries(${owner} PRIVATE GTest::gmock GTest::gtest)
            # Position independent as an executable is: clang takes no header made otherwise.
            set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
            target_compile_options(${owner} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
            target_compile_definitions(${owner} PRIVATE TEAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                        TEAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
        elseif(TEAL_FUZZ)
            target_compile_options(${owner} PRIVATE -fsanitize=fuzzer-no-link)
        endif()
        list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
        list(TRANSFORM headers APPEND ">")
        target_precompile_headers(${owner} PRIVATE ${headers})
        # Without its time stamp the header is the same bytes on every build, so the compiler cache
        # can take the files that use it.
        target_compile_options(${owner} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
    target_precompile_headers(${target} REUSE_FROM ${owner})
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endfunction()

# teal_sources(<out> <INCLUDE|EXCLUDE> <regex>...)
# The .cpp files below the current folder, except those of sub-folders that are libraries of their
# own (they hold a CMakeLists.txt), kept or dropped by regexes matched against each file's path
# below the project root, written "/<folder>/.../<file>.cpp": the folders the checkout itself lies
# in (a checkout below ~/tests/ or ~/fuzz/) never match.
function(teal_sources out mode)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE nested CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(TRANSFORM sources PREPEND "/")
    foreach(n IN LISTS nested)
        get_filename_component(ndir ${n} DIRECTORY)
        list(FILTER sources EXCLUDE REGEX "^/${ndir}/")
    endforeach()
    foreach(rx IN LISTS ARGN)
        list(FILTER sources ${mode} REGEX "${rx}")
    endforeach()
    list(TRANSFORM sources PREPEND "${PROJECT_SOURCE_DIR}")
    set(${out} ${sources} PARENT_SCOPE)
endfunction()

# teal_library(<name> [SHARED] [EXCLUDE <regex>...] [LINK <targets>...])
# Collects every .cpp below the current folder, except tests/ and fuzz/ folders, sub-folders that
# are libraries of their own and what the EXCLUDE regexes match (see teal_sources).
function(teal_library name)
    cmake_parse_arguments(ARG "SHARED" "" "EXCLUDE;LINK" ${ARGN})
    teal_sources(sources EXCLUDE "/tests/" "/fuzz/" ${ARG_EXCLUDE})
    if(ARG_SHARED)
        add_library(${name} SHARED ${sources})
    else()
        add_library(${name} STATIC ${sources})
    endif()
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK})
    teal_precompiled_headers(${name} LIBRARY)
    if(TEAL_FUZZ)
        # Coverage for the fuzz targets. The tests link the same libraries: outside a fuzzer the
        # sanitizer runtime's default hooks take the coverage calls and do nothing.
        target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
    endif()
endfunction()

# teal_tests(<name> [COST <cost>] [EXCLUDE <regex>...] [LINK <targets>...])
# One test program from every .cpp below tests/ folders of the current folder (not of nested
# libraries, nor of fuzz/ folders, nor what the EXCLUDE regexes match: see teal_sources),
# registered with CTest test by test. It links the shared test support (tests/support).
# COST ranks its tests for CTest's parallel lanes until a run has timed them (CTestCostData.txt):
# the programs whose tests take seconds each start first, so that on a fresh tree the quick unit
# tests fill the lanes' ends and no lane waits alone on a long test.
function(teal_tests name)
    if(NOT TEAL_BUILD_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "COST" "EXCLUDE;LINK" ${ARGN})
    if(NOT ARG_COST)
        set(ARG_COST 0)
    endif()
    teal_sources(sources INCLUDE "/tests/")
    teal_sources(kept EXCLUDE "/fuzz/" ${ARG_EXCLUDE})
    set(dropped ${sources})
    list(REMOVE_ITEM dropped ${kept})
    if(dropped)
        list(REMOVE_ITEM sources ${dropped})
    endif()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_LINK} teal_test_support GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE TEAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                               TEAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    teal_precompiled_headers(${name} TESTS)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 COST ${ARG_COST})
endfunction()

# teal_fuzzer(<name> <source> [LINK <targets>...] [DEPENDS <targets>...])
# One libFuzzer target, bin/<name>_fuzzer, built only with TEAL_FUZZ (clang): the libraries it
# links carry the coverage instrumentation (see teal_library); it links the shared test support
# (tests/support) for its scratch folder and samples. The target "fuzzers" builds them all, and
# <build>/fuzzers.txt lists them for scripts/fuzz, which runs each on its seeds.
function(teal_fuzzer name source)
    if(NOT TEAL_FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "LINK;DEPENDS" ${ARGN})
    set(target ${name}_fuzzer)
    add_executable(${target} ${source})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE ${ARG_LINK} teal_test_support)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_compile_definitions(${target} PRIVATE TEAL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                                                 TEAL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    foreach(dependency IN LISTS ARG_DEPENDS)
        add_dependencies(${target} ${dependency})
    endforeach()
    if(NOT TARGET fuzzers)
        add_custom_target(fuzzers)
    endif()
    add_dependencies(fuzzers ${target})
    set_property(GLOBAL APPEND PROPERTY TEAL_FUZZERS ${target})
    get_property(all GLOBAL PROPERTY TEAL_FUZZERS)
    list(JOIN all "\n" text)
    file(WRITE ${CMAKE_BINARY_DIR}/fuzzers.txt "${text}\n")
endfunction()
