# ALSA's own error reports, kept from standard error and summed up in one log line.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
add_library(justkeys_alsa_errors STATIC ${CMAKE_CURRENT_LIST_DIR}/AlsaErrors.cpp
                                        ${CMAKE_CURRENT_LIST_DIR}/AlsaErrors.h)
target_include_directories(justkeys_alsa_errors PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(justkeys_alsa_errors PUBLIC justkeys_log PRIVATE PkgConfig::ALSA
                                                                       justkeys_warnings)
