# suite_add_test(<name> SOURCES <files...> [LIBS <targets...>] LABELS <labels...>
#                [NETNS] [QT] [XVFB] [TIMEOUT <seconds>])
#
# Builds a GoogleTest executable and registers it with ctest under the given labels.
# NETNS runs it inside a private network namespace with only loopback up
# (tests/peers/netns-run), so tests may bind fixed ports and start real peers.
# QT makes it a window test: its main (platform/ui/testing) creates one QApplication with the
# Fusion style and DejaVu Sans, the test links platform_ui_testing (RunModal, ScriptedMessages...),
# and ctest runs it with QT_QPA_PLATFORM=offscreen. NTG_SCREENSHOT_DIR, when set, receives the
# screenshots the test saves. XVFB (with QT) runs it on a private X server with a notification area
# instead (tests/peers/xvfb-run: Xvfb, trayer; xdotool gives real input there); with NETNS too, the
# X server runs inside the test's network namespace, beside the peers.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

set(SUITE_PEERS_DIR ${CMAKE_SOURCE_DIR}/tests/peers)

function(suite_add_test name)
    cmake_parse_arguments(ARG "NETNS;QT;XVFB" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT ARG_LABELS)
        message(FATAL_ERROR "suite_add_test(${name}): LABELS are required")
    endif()
    if(FUZZING)
        # In a fuzzing build the label names the libFuzzer programs of suite_add_fuzzer alone.
        list(REMOVE_ITEM ARG_LABELS fuzz-smoke)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} platform_ui_testing GTest::gtest GTest::gmock Threads::Threads)
        set_target_properties(${name} PROPERTIES AUTOMOC ON)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    endif()
    target_compile_definitions(${name} PRIVATE
        SUITE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        SUITE_BINARY_DIR="${CMAKE_BINARY_DIR}"
        SUITE_PEERS_DIR="${SUITE_PEERS_DIR}"
        SUITE_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    if(ARG_NETNS AND ARG_XVFB)
        add_test(NAME ${name} COMMAND ${SUITE_PEERS_DIR}/netns-run ${SUITE_PEERS_DIR}/xvfb-run $<TARGET_FILE:${name}>)
    elseif(ARG_NETNS)
        add_test(NAME ${name} COMMAND ${SUITE_PEERS_DIR}/netns-run $<TARGET_FILE:${name}>)
    elseif(ARG_XVFB)
        add_test(NAME ${name} COMMAND ${SUITE_PEERS_DIR}/xvfb-run $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT ${ARG_TIMEOUT})
    if(ARG_QT)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
            LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/platform/ui/testing/lsan-suppressions.txt)
    endif()
    if(ARG_QT AND NOT ARG_XVFB)
        set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    endif()
endfunction()
