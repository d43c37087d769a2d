# Engine records: identities, accounts, friends, black list, message tables and
# the password scrambling. A library of its own inside the engine, so that its
# tests build without the rest of the engine.
add_library(ntg_engine_records STATIC
    ${CMAKE_CURRENT_LIST_DIR}/data_module.cpp
    ${CMAKE_CURRENT_LIST_DIR}/password_scrambling.cpp)
target_include_directories(ntg_engine_records PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ntg_engine_records PUBLIC platform_dataset platform_text platform_sys)
target_link_libraries(ntg_engine PUBLIC ntg_engine_records)

suite_add_test(engine_records_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/password_scrambling_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/data_module_test.cpp
    LIBS ntg_engine_records
    LABELS records)
