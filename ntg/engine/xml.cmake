# XML toolkit: pull reader and document tree.
target_sources(ntg_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/xml_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xml_tree.cpp)

suite_add_test(engine_xml_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/xml_reader_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/xml_tree_test.cpp
    LIBS ntg_engine
    LABELS xml)
