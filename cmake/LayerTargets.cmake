# The build's view the layering check (scripts/check_layers.py --targets) holds to cmake/layers.txt:
# <build>/layer-targets.txt, one line per target of the project that compiles sources or passes
# links on (an INTERFACE library), tab-separated (lists ";"-separated): its name, type and folder,
# its sources, the libraries it links, the libraries it hands on to whoever links it, and the
# target's own text of its sources, links and include folders before generator expressions are
# worked out ("$<" written "$[" so that the check sees which targets an expression names).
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
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|INTERFACE_LIBRARY)$")
        continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    set(raw "")
    foreach(property SOURCES INTERFACE_SOURCES LINK_LIBRARIES INTERFACE_LINK_LIBRARIES INCLUDE_DIRECTORIES
                     INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(value ${target} ${property})
        if(value)
            list(APPEND raw ${value})
        endif()
    endforeach()
    string(REPLACE "$<" "$[" raw "${raw}")
    string(REPLACE "\t" " " raw "${raw}")
    string(REPLACE "\n" " " raw "${raw}")
    if(type STREQUAL "INTERFACE_LIBRARY")
        set(sources "$<TARGET_PROPERTY:${target},INTERFACE_SOURCES>")
        set(links "")
    else()
        set(sources "$<TARGET_PROPERTY:${target},SOURCES>")
        set(links "$<TARGET_PROPERTY:${target},LINK_LIBRARIES>")
    endif()
    get_target_property(handed ${target} INTERFACE_LINK_LIBRARIES)
    if(NOT handed)
        set(handed "")
    endif()
    string(REPLACE "$<" "$[" handed "${handed}")
    string(APPEND teal_layer_lines "${target}\t${type}\t${folder}\t${sources}\t${links}\t${handed}\t${raw}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/layer-targets.txt CONTENT "${teal_layer_lines}")
