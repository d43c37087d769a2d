# Run as a test: cmake -DROOT=<source dir> -P CheckLayers.cmake
# The layers only look downwards: platform/ never includes program code, and the engine folders
# (and every program's core outside its ui/ folder) never include a window header.
# Window code of a program lives in its ui/ folder (and its main.cpp); the rest of the program's
# folder is its core.
function(find_includes out folder regex)
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/ui/|/main\\.cpp$")
    set(hits "")
    foreach(source ${sources})
        file(STRINGS ${source} lines REGEX "${regex}")
        foreach(line ${lines})
            file(RELATIVE_PATH relative ${ROOT} ${source})
            list(APPEND hits "${relative}: ${line}")
        endforeach()
    endforeach()
    set(${out} "${hits}" PARENT_SCOPE)
endfunction()

set(window_header "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|qt|platform/ui/|ntg/ui/)")
set(violations "")
find_includes(hits platform "^[ \t]*#[ \t]*include[ \t]*[<\"](ntg|qex|postkeep|corvista|farbeacon)/")
list(APPEND violations ${hits})
foreach(core ntg/engine postkeep corvista/decoder corvista/launcher farbeacon)
    if(EXISTS ${ROOT}/${core})
        find_includes(hits ${core} "${window_header}")
        list(APPEND violations ${hits})
    endif()
endforeach()
# The client's edition 1.1 keeps its windows in ntg/edition11/ui too.
if(EXISTS ${ROOT}/ntg/edition11)
    find_includes(hits ntg/edition11 "${window_header}")
    list(APPEND violations ${hits})
endif()
if(violations)
    list(JOIN violations "\n" text)
    message(FATAL_ERROR "Includes against the layering:\n${text}")
endif()
