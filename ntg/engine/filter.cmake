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

# The header judge as a libFuzzer program in a fuzzing build (cmake/SuiteFuzzing.cmake).
suite_add_fuzzer(filter_fuzzer
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filter_fuzz.cpp
    LIBS ntg_engine_filter
    CORPUS ${CMAKE_CURRENT_LIST_DIR}/tests/corpus/filter)
