# vesk_add_library(<target> BASENAME <export-base> [DIRS <dir>...]
#                  [PUBLIC_LIBS <lib>...] [PRIVATE_LIBS <lib>...]
#                  [NAMESPACE <ns> EXPORT_NAME <name>])
#
# A shared library made of every .cpp/.h in the given folders (relative to
# the calling CMakeLists.txt). Public headers sit beside their sources, so
# each folder becomes a public include directory. The export header
# <lower-case basename>_export.h defines <BASENAME>_EXPORT, plus
# <BASENAME>_TESTS_EXPORT for internal classes that the test suites and
# the in-tree examples reach. A library built of layers names no DIRS and
# gets its folders from vesk_add_layer() instead.
#
# Installed, the library comes with its public headers (all but *_p.h)
# in include/<target>/, a CMake package <target> whose imported target is
# <ns>::<name> (Vesk::Core), and a pkg-config file <target>.pc.
function(vesk_add_library target)
    cmake_parse_arguments(ARG "" "BASENAME;NAMESPACE;EXPORT_NAME" "DIRS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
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
    # The test suites link every library of the project.
    set_property(GLOBAL APPEND PROPERTY VESK_PROJECT_LIBRARIES ${target})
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
    target_include_directories(${target} INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/${target}>)
    foreach(dir IN LISTS ARG_DIRS)
        vesk_install_headers(${target} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endforeach()
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${target})
    if(ARG_EXPORT_NAME)
        set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME})
    endif()
    if(NOT ARG_NAMESPACE)
        set(ARG_NAMESPACE ${target}::)
    endif()
    vesk_install_package(${target} NAMESPACE ${ARG_NAMESPACE} LIBS ${ARG_PUBLIC_LIBS})
endfunction()

# The public headers of one source folder: every header but the private
# *_p.h ones, installed flat, since applications include them by name.
function(vesk_install_headers target dir)
    file(GLOB headers ${dir}/*.h)
    list(FILTER headers EXCLUDE REGEX "_p\\.h$")
    install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${target})
endfunction()

# The library itself, its CMake package and its pkg-config file; the
# package finds the Qt modules and our own libraries that @p LIBS names.
function(vesk_install_package target)
    cmake_parse_arguments(ARG "" "NAMESPACE" "LIBS" ${ARGN})
    install(TARGETS ${target} EXPORT ${target}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
    install(EXPORT ${target}Targets NAMESPACE ${ARG_NAMESPACE}
        FILE ${target}Targets.cmake DESTINATION ${package_dir})

    set(qt_modules)
    set(own_packages)
    set(pc_requires)
    foreach(lib IN LISTS ARG_LIBS)
        if(lib MATCHES "^Qt5::(.*)$")
            list(APPEND qt_modules ${CMAKE_MATCH_1})
            list(APPEND pc_requires Qt5${CMAKE_MATCH_1})
        elseif(TARGET ${lib})
            list(APPEND own_packages ${lib})
            list(APPEND pc_requires ${lib})
        endif()
    endforeach()
    set(dependencies "include(CMakeFindDependencyMacro)\n")
    if(qt_modules)
        string(REPLACE ";" " " modules "${qt_modules}")
        string(APPEND dependencies "find_dependency(Qt5 ${Qt5_VERSION_MAJOR}.${Qt5_VERSION_MINOR} COMPONENTS ${modules})\n")
    endif()
    foreach(package IN LISTS own_packages)
        string(APPEND dependencies "find_dependency(${package} ${PROJECT_VERSION})\n")
    endforeach()
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake CONTENT
"${dependencies}include(\"\${CMAKE_CURRENT_LIST_DIR}/${target}Targets.cmake\")
")
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}Config.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/${target}ConfigVersion.cmake
        DESTINATION ${package_dir})

    string(REPLACE ";" " " requires "${pc_requires}")
    file(RELATIVE_PATH pc_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc CONTENT
"prefix=\${pcfiledir}/${pc_prefix}
libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}
includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}

Name: ${target}
Description: ${target}, part of Vesk ${PROJECT_VERSION}
Version: ${PROJECT_VERSION}
Requires: ${requires}
Libs: -L\${libdir} -l${target}
Cflags: -I\${includedir}/${target}
")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${target}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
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
    vesk_install_headers(${library} ${dir})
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

# vesk_add_plugin(<target> NAMESPACE <folder> SOURCES <file>... [LIBS <lib>...] [INSTALL])
#
# A Qt plug-in built into <plugin dir>/<folder>, e.g. NAMESPACE brix5/vesk,
# and with INSTALL installed into <libdir>/plugins/<folder>, where the
# installed VeskCore looks for it.
function(vesk_add_plugin target)
    cmake_parse_arguments(ARG "INSTALL" "NAMESPACE" "SOURCES;LIBS" ${ARGN})
    add_library(${target} MODULE ${ARG_SOURCES})
    # Suites that run programs on every worker depend on all plug-ins.
    set_property(GLOBAL APPEND PROPERTY VESK_PROJECT_PLUGINS ${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${VESK_PLUGIN_OUTPUT_DIRECTORY}/${ARG_NAMESPACE})
    if(ARG_INSTALL)
        install(TARGETS ${target} LIBRARY DESTINATION ${VESK_INSTALL_PLUGINDIR}/${ARG_NAMESPACE})
    endif()
endfunction()
