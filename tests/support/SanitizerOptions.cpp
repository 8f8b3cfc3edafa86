// The sanitizers' options and suppressions, built into every executable of a sanitizer build
// (the tests, and the instrument the tests run whole), so that every way of running them finds
// them: ctest with or without a preset, a test by hand, a test's child process. The runtime reads
// these before main; its environment variables (ASAN_OPTIONS...) still override them.

#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0:suppressions=" JUSTKEYS_LSAN_SUPPRESSIONS;
}
#endif

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1:suppressions=" JUSTKEYS_TSAN_SUPPRESSIONS;
}
#endif
