# MIDI input through RtMidi: JACK MIDI when a JACK server runs, otherwise the ALSA sequencer.
find_package(PkgConfig REQUIRED)
pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)

add_library(justkeys_midi STATIC ${CMAKE_CURRENT_LIST_DIR}/MidiInput.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/MidiOutput.cpp
                                 ${CMAKE_CURRENT_LIST_DIR}/JackProbe.cpp)
target_include_directories(justkeys_midi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_midi PUBLIC justkeys_log PRIVATE PkgConfig::RTMIDI PkgConfig::JACK
                                                                 justkeys_warnings)
