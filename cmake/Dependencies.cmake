# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# Boost from its static archives: the linker takes only the objects used (a few path and regex
# objects). The shared boost_regex would load ICU's i18n library into every engine start as well.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system thread regex date_time)
find_package(nlohmann_json 3.11 REQUIRED)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(LIBXML2 REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(LIBXSLT REQUIRED IMPORTED_TARGET libxslt libexslt)
# dlib from its static archive: the shared library would load BLAS, LAPACK, gfortran, quadmath,
# libpng and libjpeg into every engine start, for an HTTP server, sockets, threads and a command-line
# parser. From the archive the linker takes only the parts used, which need nothing but threads.
find_file(DLIB_STATIC_ARCHIVE libdlib.a PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib REQUIRED)
add_library(teal_dlib INTERFACE)
target_link_libraries(teal_dlib INTERFACE ${DLIB_STATIC_ARCHIVE} Threads::Threads)
# A library loaded by name when it is first used, never linked: an INTERFACE target with its
# headers and, as the compile definition `define`, the name to load ("lib<name>.so.<major>" of the
# installed library).
function(teal_on_demand_library target module name define)
    pkg_check_modules(${target}_pc REQUIRED ${module})
    find_library(${target}_file ${name} HINTS ${${target}_pc_LIBRARY_DIRS} REQUIRED NO_CACHE)
    file(REAL_PATH "${${target}_file}" real_file)
    get_filename_component(real_file "${real_file}" NAME)
    string(REGEX MATCH "^lib${name}\\.so\\.[0-9]+" load_name "${real_file}")
    if(NOT load_name)
        message(FATAL_ERROR "Cannot tell the name to load of ${${target}_file}")
    endif()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${${target}_pc_INCLUDE_DIRS})
    target_compile_definitions(${target} INTERFACE ${define}="${load_name}")
endfunction()
# libzip is loaded when a package archive is first used (formsengine/packages/ZipLibrary.cpp): an
# engine that never touches one does not load it nor the libcrypto, libbz2 and liblzma it needs.
teal_on_demand_library(teal_zip_on_demand libzip zip TEAL_LIBZIP_SONAME)
# The PDF library is loaded by the PDF code when a PDF is made: an engine that makes no PDF stays
# free of it and of the image and crypto libraries it needs.
teal_on_demand_library(teal_pdf_on_demand libqpdf qpdf TEAL_PDF_LIBRARY)
# The font libraries are loaded when a PDF's page numbers are first drawn: the font library needs
# the PNG library, which an engine that prints nothing should not load.
teal_on_demand_library(teal_fontconfig_on_demand fontconfig fontconfig TEAL_FONTCONFIG_LIBRARY)
teal_on_demand_library(teal_freetype_on_demand freetype2 freetype TEAL_FREETYPE_LIBRARY)
if(TEAL_BUILD_TESTS)
    # scripts/run installs only what the program needs: without GoogleTest the tree builds no tests.
    find_package(GTest)
    if(NOT GTest_FOUND)
        message(STATUS "GoogleTest is not installed: no tests are built (scripts/setup installs it)")
        set(TEAL_BUILD_TESTS OFF)
    endif()
endif()
