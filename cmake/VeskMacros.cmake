# vesk_add_library(<target> BASENAME <export-base> DIRS <dir>...
#                  [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...])
#
# A shared library made of every .cpp/.h in the given folders (relative to
# the calling CMakeLists.txt). Public headers sit beside their sources, so
# each folder becomes a public include directory. The export header
# <lower-case basename>_export.h defines <BASENAME>_EXPORT, plus
# <BASENAME>_TESTS_EXPORT for internal classes that the test suites and
# the in-tree examples reach.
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
    target_include_directories(${target} PUBLIC ${includes} ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    set_target_properties(${target} PROPERTIES
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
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
