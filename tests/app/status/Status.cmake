add_executable(status_test ${CMAKE_CURRENT_LIST_DIR}/StatusMessagesTest.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/StatusAreaTest.cpp)
target_link_libraries(status_test PRIVATE justkeys_status justkeys_test_support Qt6::Test
                                          justkeys_warnings)
gtest_discover_tests(status_test)
