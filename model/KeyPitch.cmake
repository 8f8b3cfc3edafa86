# The key tooltips: plain text from a frequency and a partial number, part of the model library.
target_sources(justkeys_model PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeyPitch.cpp)
