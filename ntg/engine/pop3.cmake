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
