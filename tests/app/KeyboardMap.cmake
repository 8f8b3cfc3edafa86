add_executable(keyboard_map_test ${CMAKE_CURRENT_LIST_DIR}/KeyboardMapTest.cpp)
target_link_libraries(keyboard_map_test PRIVATE justkeys_keymaps justkeys_test_support
                                                justkeys_warnings)
gtest_discover_tests(keyboard_map_test)
