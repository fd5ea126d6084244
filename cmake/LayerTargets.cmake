# The build's view the layering check (scripts/check_layers.py --targets) holds to cmake/layers.txt:
# <build>/layer-targets.txt, one line per target of the project that compiles sources, with its
# type, its folder, its sources and the libraries it links, tab-separated (lists ";"-separated).
# Included last by the top CMakeLists.txt, once every folder has made its targets.

function(teal_collect_targets folder out)
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS folders)
        teal_collect_targets(${sub} more)
        list(APPEND targets ${more})
    endforeach()
    set(${out} ${targets} PARENT_SCOPE)
endfunction()

teal_collect_targets(${PROJECT_SOURCE_DIR} teal_all_targets)
set(teal_layer_lines "")
foreach(target IN LISTS teal_all_targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    string(APPEND teal_layer_lines
           "${target}\t${type}\t${folder}\t$<TARGET_PROPERTY:${target},SOURCES>\t$<TARGET_PROPERTY:${target},LINK_LIBRARIES>\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layer-targets.txt CONTENT "${teal_layer_lines}")
