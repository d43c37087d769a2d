# Direct-to-MX sender and the whois look-up of abuse addresses.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vx_sender.cpp
    ${CMAKE_CURRENT_LIST_DIR}/whois_service.cpp)
target_link_libraries(ntg_engine PUBLIC platform_net PRIVATE platform_ini platform_regex platform_text)

if(BUILD_TESTING)
    # Runs in a private network namespace so that no name server answers on loopback.
    suite_add_test(vx_sender_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/vx_sender_test.cpp
        LIBS ntg_engine platform_net_testing
        LABELS vxsender
        NETNS
        TIMEOUT 120)
endif()

# Against dnsmasq, aiosmtpd sinks and fake whois servers, in a private network namespace.
if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    suite_add_test(whois_service_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/whois_service_test.cpp
        LIBS ntg_engine test_peers
        LABELS whois
        NETNS
        TIMEOUT 120)
    suite_add_test(mx_peer_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mx_peer_test.cpp
        LIBS ntg_engine test_peers
        LABELS peer-mx
        NETNS
        TIMEOUT 180)
endif()
