add_executable(midi_map_test ${CMAKE_CURRENT_LIST_DIR}/MidiMapTest.cpp)
target_link_libraries(midi_map_test PRIVATE justkeys_keymaps justkeys_test_support
                                            justkeys_warnings)
gtest_discover_tests(midi_map_test)

# Through a real MIDI port on the test's own JACK server.
add_executable(midi_play_test ${CMAKE_CURRENT_LIST_DIR}/MidiPlayTest.cpp)
target_link_libraries(midi_play_test PRIVATE justkeys_keymaps justkeys_midi
                                             justkeys_jack_test_support justkeys_test_support
                                             justkeys_warnings)
# At most 8 JACK servers can run on one machine: tests that start one take turns.
gtest_discover_tests(midi_play_test PROPERTIES RESOURCE_LOCK justkeys_jackd)
