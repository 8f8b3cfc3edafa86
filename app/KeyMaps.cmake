# From a computer key or a MIDI note to the window's key that it plays.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(justkeys_keymaps STATIC ${CMAKE_CURRENT_LIST_DIR}/KeyboardMap.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/MidiMap.cpp)
target_include_directories(justkeys_keymaps PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_keymaps PUBLIC Qt6::Core justkeys_log PRIVATE justkeys_warnings)
