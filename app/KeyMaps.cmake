# From a computer key or a MIDI note to the window's key that it plays.
find_package(Qt6 REQUIRED COMPONENTS Core)
add_library(justkeys_keymaps STATIC ${CMAKE_CURRENT_LIST_DIR}/KeyboardMap.cpp
                                    ${CMAKE_CURRENT_LIST_DIR}/MidiMap.cpp)
target_include_directories(justkeys_keymaps PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_keymaps PUBLIC Qt6::Core justkeys_log PRIVATE justkeys_warnings)

# The labels of the computer keys that play the window's keys, by the desktop's own layout.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_library(justkeys_key_caps STATIC ${CMAKE_CURRENT_LIST_DIR}/KeyCaps.cpp
                                     ${CMAKE_CURRENT_LIST_DIR}/KeyCaps.h)
target_include_directories(justkeys_key_caps PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_key_caps PUBLIC Qt6::Gui justkeys_keymaps
                                        PRIVATE PkgConfig::XKBCOMMON justkeys_warnings)
