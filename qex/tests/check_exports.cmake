# cmake -DNM=<nm> -DLIBRARY=<libqex.so> -P check_exports.cmake
# Fails unless the dynamic symbol table defines CreateQex and no other function.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(functions "")
foreach(line IN LISTS lines)
    # "<address> <type> <name>": T/t text, W/w weak function, i indirect function.
    if(line MATCHES "^[0-9a-fA-F]+ [TtWwi] ([^ ]+)$")
        list(APPEND functions "${CMAKE_MATCH_1}")
    endif()
endforeach()
if(NOT functions STREQUAL "CreateQex")
    message(FATAL_ERROR "libqex.so should define only the function CreateQex, it defines: ${functions}\n${symbols}")
endif()
message(STATUS "defined dynamic symbols:\n${symbols}")
