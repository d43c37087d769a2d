# Web-mail session over the service's pages (HTTP through platform/inet).
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/qex_session.cpp)
target_link_libraries(ntg_engine PUBLIC platform_inet platform_regex PRIVATE platform_mime platform_text)

if(BUILD_TESTING)
    # The fake web-mail site, also used by the web-mail library's host test.
    add_library(ntg_fake_webmail STATIC ${CMAKE_CURRENT_LIST_DIR}/tests/fake_webmail.cpp)
    target_include_directories(ntg_fake_webmail PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(ntg_fake_webmail PUBLIC platform_inet_testing PRIVATE platform_text)

    suite_add_test(qex_session_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/qex_session_test.cpp
        LIBS ntg_engine ntg_fake_webmail
        LABELS qex
        TIMEOUT 120)
endif()
