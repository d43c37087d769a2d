# HTTPMail client over our socket layer.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/httpmail_client.cpp)
target_link_libraries(ntg_engine PUBLIC platform_net PRIVATE platform_crypto)

if(BUILD_TESTING)
    # Exact requests and hostile answers, against a scripted server.
    suite_add_test(engine_httpmail_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/httpmail_client_test.cpp
        LIBS ntg_engine platform_net_testing platform_crypto
        LABELS httpmail
        TIMEOUT 120)
endif()

# The log-in against a real Apache with WebDAV and digest authentication.
if(BUILD_TESTING AND EXISTS ${CMAKE_SOURCE_DIR}/tests/peers/CMakeLists.txt)
    suite_add_test(engine_httpmail_peer_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/httpmail_peer_test.cpp
                ${CMAKE_SOURCE_DIR}/tests/peers/apache.cpp
        LIBS ntg_engine test_peers
        LABELS peer-httpmail
        NETNS
        TIMEOUT 180)
endif()
