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

# ... and as a libFuzzer program built with clang on request:
#   cmake --build <dir> --target xml_reader_fuzzer && <dir>/fuzz/xml_reader_fuzzer CORPUS_DIR
find_program(SUITE_FUZZ_CLANGXX NAMES clang++-14 clang++)
if(SUITE_FUZZ_CLANGXX)
    set(xml_fuzz_sources
        ${CMAKE_CURRENT_LIST_DIR}/tests/xml_fuzz.cpp
        ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp
        ${CMAKE_CURRENT_LIST_DIR}/xml_tree.cpp)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/fuzz/xml_reader_fuzzer
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
        COMMAND ${SUITE_FUZZ_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${xml_fuzz_sources} -o ${CMAKE_BINARY_DIR}/fuzz/xml_reader_fuzzer
        DEPENDS ${xml_fuzz_sources}
                ${CMAKE_CURRENT_LIST_DIR}/xml_reader.h ${CMAKE_CURRENT_LIST_DIR}/xml_tree.h
        COMMENT "Building libFuzzer target xml_reader_fuzzer"
        VERBATIM)
    add_custom_target(xml_reader_fuzzer DEPENDS ${CMAKE_BINARY_DIR}/fuzz/xml_reader_fuzzer)
endif()
