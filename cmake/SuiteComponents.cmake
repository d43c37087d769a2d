# suite_add_component_module(<name> SOURCES <files...> [LIBS <targets...>] [SUFFIX <suffix>])
#
# A component module: a loadable library "<name><suffix>" (suffix ".so" unless given, e.g.
# ".ax" for "CorvistaVideo.ax") placed beside the programs, which list their classes in
# com::ModuleTemplates() (platform/com/module.h) and get the four entry points.
# It exports exactly DllGetClassObject, DllCanUnloadNow, DllRegisterServer and
# DllUnregisterServer: its own code is built with hidden visibility, and a version script
# makes every other symbol local. Without that, the dynamic linker would bind the
# module's copies of the layers (object counts, class state) to the host's copies when
# the host links the same layers, and modules would share state they must not share.
set(SUITE_COMPONENT_EXPORTS ${CMAKE_CURRENT_LIST_DIR}/component-module.map)

function(suite_add_component_module name)
    cmake_parse_arguments(ARG "" "SUFFIX" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_SOURCES)
        message(FATAL_ERROR "suite_add_component_module(${name}): SOURCES are required")
    endif()
    if(NOT ARG_SUFFIX)
        set(ARG_SUFFIX .so)
    endif()
    add_library(${name} MODULE ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE platform_com_entry platform_com ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ${ARG_SUFFIX}
        LIBRARY_OUTPUT_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${SUITE_COMPONENT_EXPORTS})
    target_link_options(${name} PRIVATE LINKER:--version-script=${SUITE_COMPONENT_EXPORTS})
    # A module that forgot a definition (ModuleTemplates) fails here rather than at load
    # time. Clang's sanitizers leave their runtime to the program, so they cannot check this.
    if(NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (SANITIZE OR FUZZING)))
        target_link_options(${name} PRIVATE LINKER:--no-undefined)
    endif()
endfunction()
