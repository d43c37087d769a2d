# Filter rules: the filter data module with its five record files and the
# filter engine. A library of its own inside the engine, so that its tests
# build without the rest of the engine.
add_library(ntg_engine_filter STATIC
    ${CMAKE_CURRENT_LIST_DIR}/filter_data.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filter_engine.cpp)
target_include_directories(ntg_engine_filter PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ntg_engine_filter PUBLIC platform_dataset platform_regex platform_mime platform_text platform_sys)
target_link_libraries(ntg_engine PUBLIC ntg_engine_filter)

if(BUILD_TESTING)
    suite_add_test(filter_data_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_data_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/filter_test_support.cpp
        LIBS ntg_engine_filter
        LABELS filterdata)
    suite_add_test(filter_engine_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_engine_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/filter_test_support.cpp
        LIBS ntg_engine_filter
        LABELS filter)
    # The fuzz entry point, replayed on fixed seeds and their mutations.
    suite_add_test(filter_fuzz_smoke_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_fuzz_smoke_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/filter_fuzz.cpp
        LIBS ntg_engine_filter
        LABELS filter fuzz-smoke)
endif()

# Time to judge one header against 50, 200 and 1000 rules.
find_package(benchmark QUIET)
if(benchmark_FOUND)
    add_executable(filter_bench ${CMAKE_CURRENT_LIST_DIR}/bench/filter_bench.cpp)
    target_link_libraries(filter_bench PRIVATE ntg_engine_filter benchmark::benchmark)
endif()

# The header judge as a libFuzzer program, built with clang on request:
#   cmake --build <dir> --target filter_fuzzer && <dir>/fuzz/filter_fuzzer CORPUS_DIR
find_program(SUITE_FUZZ_CLANGXX NAMES clang++-14 clang++)
if(SUITE_FUZZ_CLANGXX)
    set(filter_fuzz_sources
        ${CMAKE_CURRENT_LIST_DIR}/tests/filter_fuzz.cpp
        ${CMAKE_CURRENT_LIST_DIR}/filter_data.cpp
        ${CMAKE_CURRENT_LIST_DIR}/filter_engine.cpp
        ${CMAKE_SOURCE_DIR}/platform/dataset/value.cpp
        ${CMAKE_SOURCE_DIR}/platform/dataset/table.cpp
        ${CMAKE_SOURCE_DIR}/platform/dataset/table_file.cpp
        ${CMAKE_SOURCE_DIR}/platform/dataset/packet.cpp
        ${CMAKE_SOURCE_DIR}/platform/regex/regex.cpp
        ${CMAKE_SOURCE_DIR}/platform/regex/russian_ranges.cpp
        ${CMAKE_SOURCE_DIR}/platform/mime/mime.cpp
        ${CMAKE_SOURCE_DIR}/platform/sys/files.cpp
        ${CMAKE_SOURCE_DIR}/platform/text/text.cpp)
    add_custom_command(
        OUTPUT ${CMAKE_BINARY_DIR}/fuzz/filter_fuzzer
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
        COMMAND ${SUITE_FUZZ_CLANGXX} -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined
                -I${CMAKE_SOURCE_DIR} ${filter_fuzz_sources} -lpcre2-8 -o ${CMAKE_BINARY_DIR}/fuzz/filter_fuzzer
        DEPENDS ${filter_fuzz_sources}
                ${CMAKE_CURRENT_LIST_DIR}/filter_data.h ${CMAKE_CURRENT_LIST_DIR}/filter_engine.h
        COMMENT "Building libFuzzer target filter_fuzzer"
        VERBATIM)
    add_custom_target(filter_fuzzer DEPENDS ${CMAKE_BINARY_DIR}/fuzz/filter_fuzzer)
endif()
