# The mail jobs: the check of all accounts, the DelBox processing with its
# header notices and bounces, the error-message sender and the headless job
# host that the tests (and any front end without windows) drive them with.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/headless.cpp
    ${CMAKE_CURRENT_LIST_DIR}/complaint_sender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mail_jobs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/check_job.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delbox_processing.cpp)
target_link_libraries(ntg_engine PUBLIC platform_net platform_mime platform_dataset PRIVATE platform_crypto platform_text)

if(BUILD_TESTING)
    # The jobs against scripted mailbox sessions.
    suite_add_test(check_job_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/check_job_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/job_test_support.cpp
        LIBS ntg_engine
        LABELS check)
    suite_add_test(delbox_processing_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/delbox_processing_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/job_test_support.cpp
        LIBS ntg_engine
        LABELS process)
endif()

# End to end against Dovecot, aiosmtpd and dnsmasq, in a private network namespace (see tests/peers).
if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    suite_add_test(check_peer_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/check_peer_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/job_test_support.cpp
        LIBS ntg_engine test_peers
        LABELS peer-check
        NETNS
        TIMEOUT 300)
    suite_add_test(complaint_sender_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/complaint_sender_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/tests/job_test_support.cpp
        LIBS ntg_engine test_peers
        LABELS process peer-check
        NETNS
        TIMEOUT 120)
endif()

# Messages per second of a check of 500 messages in Dovecot against 200 rules. It starts Dovecot on
# port 110, so it runs in a private network namespace:
#   sudo tests/peers/netns-run <build>/bin/check_bench
find_package(benchmark QUIET)
if(benchmark_FOUND AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    add_executable(check_bench ${CMAKE_CURRENT_LIST_DIR}/bench/check_bench.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/tests/job_test_support.cpp)
    target_link_libraries(check_bench PRIVATE ntg_engine test_peers benchmark::benchmark)
endif()
