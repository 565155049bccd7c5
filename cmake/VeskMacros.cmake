# vesk_add_library(<target> BASENAME <export-base> [DIRS <dir>...]
#                  [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...])
#
# A shared library made of every .cpp/.h in the given folders (relative to
# the calling CMakeLists.txt). Public headers sit beside their sources, so
# each folder becomes a public include directory. The export header
# <lower-case basename>_export.h defines <BASENAME>_EXPORT, plus
# <BASENAME>_TESTS_EXPORT for internal classes that the test suites and
# the in-tree examples reach. A library built of layers names no DIRS and
# gets its folders from vesk_add_layer() instead.
function(vesk_add_library target)
    cmake_parse_arguments(ARG "" "BASENAME" "DIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    set(sources)
    set(includes)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
        list(APPEND sources ${found})
        list(APPEND includes ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endforeach()
    add_library(${target} SHARED ${sources})
    set_property(TARGET ${target} PROPERTY VESK_LIBS ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
    string(TOUPPER ${ARG_BASENAME} upper)
    string(TOLOWER ${ARG_BASENAME} lower)
    set(custom "
#ifdef ${upper}_INTERNAL_EXPORTS
#  define ${upper}_TESTS_EXPORT ${upper}_EXPORT
#else
#  define ${upper}_TESTS_EXPORT
#endif
")
    generate_export_header(${target}
        BASE_NAME ${ARG_BASENAME}
        EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h
        CUSTOM_CONTENT_FROM_VARIABLE custom)
    target_compile_definitions(${target} PUBLIC ${upper}_INTERNAL_EXPORTS)
    foreach(include IN LISTS includes ITEMS ${CMAKE_CURRENT_BINARY_DIR})
        target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${include}>)
    endforeach()
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${target} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
endfunction()

# vesk_add_layer(<library> <folder> [USES <folder>...])
#
# One layer of a library made by vesk_add_library() without DIRS: every
# .cpp/.h of <folder>, compiled as an object library that sees only its
# own headers and those of the layers it USES (and theirs, transitively),
# so that a lower layer including a header of a higher one fails to
# compile. The objects go into <library>, whose users see every layer.
function(vesk_add_layer library layer)
    cmake_parse_arguments(ARG "" "" "USES" ${ARGN})
    set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${layer})
    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
    set(visible ${dir})
    foreach(used IN LISTS ARG_USES)
        get_property(below GLOBAL PROPERTY VESK_LAYER_${library}_${used})
        if(NOT below)
            message(FATAL_ERROR "${library} layer ${layer} uses ${used}, which is not defined before it")
        endif()
        list(APPEND visible ${below})
    endforeach()
    list(REMOVE_DUPLICATES visible)
    set_property(GLOBAL PROPERTY VESK_LAYER_${library}_${layer} ${visible})

    set(object ${library}_${layer})
    add_library(${object} OBJECT ${sources})
    get_target_property(libs ${library} VESK_LIBS)
    get_target_property(defines ${library} DEFINE_SYMBOL)
    if(NOT defines)
        set(defines ${library}_EXPORTS)
    endif()
    target_link_libraries(${object} PRIVATE ${libs})
    target_include_directories(${object} PRIVATE ${visible} ${CMAKE_CURRENT_BINARY_DIR})
    target_compile_definitions(${object} PRIVATE ${defines}
        $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>
        $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
    target_sources(${library} PRIVATE $<TARGET_OBJECTS:${object}>)
    target_include_directories(${library} PUBLIC $<BUILD_INTERFACE:${dir}>)
endfunction()

# vesk_layer_reaches(<library> <layer> <higher layer> FILES <file>...)
#
# Lets the named files of <layer> see the headers of <higher layer>: the
# few deliberate references upwards, each file saying why.
function(vesk_layer_reaches library layer higher)
    cmake_parse_arguments(ARG "" "" "FILES" ${ARGN})
    set(files)
    foreach(file IN LISTS ARG_FILES)
        list(APPEND files ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/${file})
    endforeach()
    get_property(visible GLOBAL PROPERTY VESK_LAYER_${library}_${higher})
    set_property(SOURCE ${files} TARGET_DIRECTORY ${library}_${layer}
        APPEND PROPERTY INCLUDE_DIRECTORIES ${visible})
endfunction()

# vesk_add_plugin(<target> NAMESPACE <folder> SOURCES <file>... [LIBS <lib>...])
#
# A Qt plug-in built into <plugin dir>/<folder>, e.g. NAMESPACE brix5/vesk.
function(vesk_add_plugin target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "SOURCES;LIBS" ${ARGN})
    add_library(${target} MODULE ${ARG_SOURCES})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${VESK_PLUGIN_OUTPUT_DIRECTORY}/${ARG_NAMESPACE})
endfunction()
