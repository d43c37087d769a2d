# Message display text and the complaint window's templates, used by the check and the processing.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/messaging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/message_templates.cpp)
target_link_libraries(ntg_engine PUBLIC platform_mime PRIVATE platform_sys platform_text)

if(BUILD_TESTING)
    suite_add_test(message_templates_tests
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/message_templates_test.cpp
        LIBS ntg_engine
        LABELS process)
endif()
