# Third-party libraries, all from Debian packages installed by scripts/setup.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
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
if(TEAL_BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
