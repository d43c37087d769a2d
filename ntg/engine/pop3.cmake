# Mailbox session interface and the POP3 session.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/pop3_session.cpp)
target_link_libraries(ntg_engine PUBLIC platform_net PRIVATE platform_crypto)

if(BUILD_TESTING)
    suite_add_test(pop3_session_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/pop3_session_test.cpp
        LIBS ntg_engine platform_net_testing platform_crypto
        LABELS pop3
        TIMEOUT 120)
endif()

# Against a real Dovecot, in a private network namespace (see tests/peers).
if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    suite_add_test(pop3_peer_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/pop3_peer_test.cpp
        LIBS ntg_engine test_peers platform_crypto
        LABELS peer-pop3
        NETNS
        TIMEOUT 180)
endif()
