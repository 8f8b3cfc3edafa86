add_executable(number_fields_test ${CMAKE_CURRENT_LIST_DIR}/NumberFieldTest.cpp)
target_link_libraries(number_fields_test PRIVATE justkeys_number_fields justkeys_test_support
                                                 Qt6::Test justkeys_warnings)
gtest_discover_tests(number_fields_test)
# The program's own locale taken from the environment, as a German desktop gives it.
add_test(NAME number_fields_de_DE_system
         COMMAND number_fields_test --gtest_filter=NumberTextSystem.*)
set_tests_properties(number_fields_de_DE_system
                     PROPERTIES ENVIRONMENT "LC_ALL=de_DE.UTF-8;JUSTKEYS_EXPECT_DECIMAL=,")
