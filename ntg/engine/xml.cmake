# XML toolkit: pull reader and document tree.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xml_tree.cpp)

if(BUILD_TESTING)
    suite_add_test(engine_xml_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/xml_reader_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/xml_tree_test.cpp
        LIBS ntg_engine
        LABELS xml)

    # The fuzz entry point, driven by fixed mutations in every build ...
    suite_add_test(engine_xml_fuzz_smoke_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/xml_fuzz_smoke_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/xml_fuzz.cpp
        LIBS ntg_engine
        LABELS xml fuzz-smoke)
endif()

# ... and as a libFuzzer program in a fuzzing build (cmake/SuiteFuzzing.cmake).
suite_add_fuzzer(xml_reader_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/xml_fuzz.cpp
            ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp ${CMAKE_CURRENT_LIST_DIR}/xml_tree.cpp
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/xml_reader)
