add_executable(pitch_view_test ${CMAKE_CURRENT_LIST_DIR}/PitchViewTest.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/LatticeViewTest.cpp)
target_link_libraries(pitch_view_test PRIVATE justkeys_pitch_view justkeys_test_support
                                              justkeys_warnings)
gtest_discover_tests(pitch_view_test)
