# The session factory and the HTTPMail mailbox session.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/session_factory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/hotmail_session.cpp)

if(BUILD_TESTING)
    suite_add_test(session_factory_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/session_factory_test.cpp
        LIBS ntg_engine
        LABELS factory)

    # The mapping of the mailbox operations onto HTTPMail, against a scripted service.
    suite_add_test(hotmail_session_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/hotmail_session_test.cpp
        LIBS ntg_engine platform_net_testing
        LABELS hotmail-session
        TIMEOUT 120)
endif()
