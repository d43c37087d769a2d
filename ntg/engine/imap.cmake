# The IMAP4 mailbox session.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/imap_session.cpp)
target_link_libraries(ntg_engine PUBLIC platform_net)

if(BUILD_TESTING)
    # The mapping of the mailbox operations, exact commands against a scripted server.
    suite_add_test(imap_session_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/imap_session_test.cpp
        LIBS ntg_engine platform_net_testing
        LABELS imap
        TIMEOUT 120)
endif()

# Against a real Dovecot, in a private network namespace (see tests/peers).
if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    suite_add_test(imap_peer_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/imap_peer_test.cpp
        LIBS ntg_engine test_peers
        LABELS peer-imap
        NETNS
        TIMEOUT 180)
endif()
