# Translator, engine settings, system helpers, the dial-up list with its
# collection file, dial-up and the status caption.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/translator.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine_settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/system_helpers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/collection_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/connection_list.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_caption.cpp)
target_link_libraries(ntg_engine PUBLIC platform_ini platform_sys platform_text)

if(BUILD_TESTING)
    suite_add_test(translator_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/translator_test.cpp
        LIBS ntg_engine
        LABELS translator)
    suite_add_test(engine_settings_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/engine_settings_test.cpp
        LIBS ntg_engine
        LABELS settings)
    suite_add_test(system_helpers_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/system_helpers_test.cpp
        LIBS ntg_engine
        LABELS sys)
    suite_add_test(connection_list_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/connection_list_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/dialup_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/collection_fuzz.cpp
        LIBS ntg_engine
        LABELS collection fuzz-smoke)
endif()

# The collection reader as a libFuzzer program in a fuzzing build (cmake/SuiteFuzzing.cmake).
suite_add_fuzzer(collection_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/collection_fuzz.cpp
            ${CMAKE_CURRENT_LIST_DIR}/collection_file.cpp ${CMAKE_CURRENT_LIST_DIR}/connection_list.cpp
    LIBS platform_sys platform_text
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/collection)
