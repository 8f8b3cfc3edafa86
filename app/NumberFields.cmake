# Numbers in fields and read-outs by the user's locale, and the fields that edit them.
add_library(justkeys_number_fields STATIC
            ${CMAKE_CURRENT_LIST_DIR}/NumberField.cpp ${CMAKE_CURRENT_LIST_DIR}/NumberField.h
            ${CMAKE_CURRENT_LIST_DIR}/NumberText.cpp ${CMAKE_CURRENT_LIST_DIR}/NumberText.h)
target_include_directories(justkeys_number_fields PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_number_fields PUBLIC Qt6::Widgets PRIVATE justkeys_warnings)
