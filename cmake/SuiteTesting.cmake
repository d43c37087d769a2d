# suite_add_test(<name> SOURCES <files...> [LIBS <targets...>] LABELS <labels...>
#                [NETNS] [TIMEOUT <seconds>])
#
# Builds a GoogleTest executable and registers it with ctest under the given labels.
# NETNS runs it inside a private network namespace with only loopback up
# (tests/peers/netns-run), so tests may bind fixed ports and start real peers.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(SUITE_PEERS_DIR ${CMAKE_SOURCE_DIR}/tests/peers)

function(suite_add_test name)
    cmake_parse_arguments(ARG "NETNS" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "suite_add_test(${name}): LABELS are required")
    endif()
    if(FUZZING)
        # In a fuzzing build the label names the libFuzzer programs of suite_add_fuzzer alone.
        list(REMOVE_ITEM ARG_LABELS fuzz-smoke)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        SUITE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        SUITE_PEERS_DIR="${SUITE_PEERS_DIR}"
        SUITE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(ARG_NETNS)
        add_test(NAME ${name} COMMAND ${SUITE_PEERS_DIR}/netns-run $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
