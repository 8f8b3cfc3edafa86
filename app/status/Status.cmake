# Plain-words messages, the sound indicator and the Messages panel, for the status bar.
add_library(justkeys_status STATIC
            ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.cpp ${CMAKE_CURRENT_LIST_DIR}/ElidedLabel.h
            ${CMAKE_CURRENT_LIST_DIR}/MessagesPanel.cpp ${CMAKE_CURRENT_LIST_DIR}/MessagesPanel.h
            ${CMAKE_CURRENT_LIST_DIR}/SoundIndicator.cpp ${CMAKE_CURRENT_LIST_DIR}/SoundIndicator.h
            ${CMAKE_CURRENT_LIST_DIR}/StatusArea.cpp ${CMAKE_CURRENT_LIST_DIR}/StatusArea.h
            ${CMAKE_CURRENT_LIST_DIR}/StatusMessages.cpp ${CMAKE_CURRENT_LIST_DIR}/StatusMessages.h)
target_include_directories(justkeys_status PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_status PUBLIC Qt6::Widgets justkeys_log PRIVATE justkeys_warnings)
