add_executable(keyboard_map_test ${CMAKE_CURRENT_LIST_DIR}/KeyboardMapTest.cpp)
target_link_libraries(keyboard_map_test PRIVATE justkeys_keymaps justkeys_test_support
                                                justkeys_warnings)
gtest_discover_tests(keyboard_map_test)

find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_executable(key_caps_test ${CMAKE_CURRENT_LIST_DIR}/KeyCapsTest.cpp)
target_link_libraries(key_caps_test PRIVATE justkeys_key_caps justkeys_test_support Qt6::Widgets
                                            justkeys_warnings)
gtest_discover_tests(key_caps_test)
