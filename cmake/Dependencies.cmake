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
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# dlib from its static archive: the shared library would load BLAS, LAPACK, gfortran, quadmath,
# libpng and libjpeg into every engine start, for an HTTP server, sockets, threads and a command-line
# parser. From the archive the linker takes only the parts used, which need nothing but threads.
find_file(DLIB_STATIC_ARCHIVE libdlib.a PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib REQUIRED)
add_library(teal_dlib INTERFACE)
target_link_libraries(teal_dlib INTERFACE ${DLIB_STATIC_ARCHIVE} Threads::Threads)
# libzip is loaded when a package archive is first used (formsengine/packages/ZipLibrary.cpp): an
# engine that never touches one does not load it nor the libcrypto, libbz2 and liblzma it needs.
# Only its headers and the name the loader knows it by are needed at build time.
find_library(LIBZIP_SHARED zip HINTS ${LIBZIP_LIBRARY_DIRS} REQUIRED)
set(LIBZIP_SONAME ${LIBZIP_SHARED})
if(IS_SYMLINK ${LIBZIP_SHARED})
    file(READ_SYMLINK ${LIBZIP_SHARED} LIBZIP_SONAME)
endif()
get_filename_component(LIBZIP_SONAME ${LIBZIP_SONAME} NAME)
add_library(teal_zip_on_demand INTERFACE)
target_include_directories(teal_zip_on_demand INTERFACE ${LIBZIP_INCLUDE_DIRS})
target_compile_definitions(teal_zip_on_demand INTERFACE TEAL_LIBZIP_SONAME="${LIBZIP_SONAME}")
if(TEAL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
# The PDF library is loaded by the PDF code when a PDF is made, never linked: an engine that makes
# no PDF stays free of it and of the image and crypto libraries it needs. Its headers give the
# functions' types; the name to load is the one of the installed library's major version.
pkg_check_modules(QPDF REQUIRED libqpdf)
find_library(QPDF_LIBRARY qpdf HINTS ${QPDF_LIBRARY_DIRS} REQUIRED NO_CACHE)
file(REAL_PATH "${QPDF_LIBRARY}" qpdf_library_file)
get_filename_component(qpdf_library_file "${qpdf_library_file}" NAME)
string(REGEX MATCH "^libqpdf\\.so\\.[0-9]+" TEAL_PDF_LIBRARY_NAME "${qpdf_library_file}")
if(NOT TEAL_PDF_LIBRARY_NAME)
    message(FATAL_ERROR "Cannot tell the name to load of the PDF library ${QPDF_LIBRARY}")
endif()
