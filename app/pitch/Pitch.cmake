# The pitch view and the lattice view, drawn by ourselves; the window places them.
add_library(justkeys_pitch_view STATIC
            ${CMAKE_CURRENT_LIST_DIR}/LatticeLayout.cpp ${CMAKE_CURRENT_LIST_DIR}/LatticeLayout.h
            ${CMAKE_CURRENT_LIST_DIR}/LatticeView.cpp ${CMAKE_CURRENT_LIST_DIR}/LatticeView.h
            ${CMAKE_CURRENT_LIST_DIR}/PitchKeys.cpp ${CMAKE_CURRENT_LIST_DIR}/PitchKeys.h
            ${CMAKE_CURRENT_LIST_DIR}/PitchScale.cpp ${CMAKE_CURRENT_LIST_DIR}/PitchScale.h
            ${CMAKE_CURRENT_LIST_DIR}/PitchView.cpp ${CMAKE_CURRENT_LIST_DIR}/PitchView.h)
target_include_directories(justkeys_pitch_view PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_pitch_view PUBLIC Qt6::Widgets justkeys_model
                                          PRIVATE justkeys_warnings)
