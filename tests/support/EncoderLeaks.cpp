// Tests that make HEIC fixtures run x265, which keeps a few blocks of its own until
// the process ends; LeakSanitizer is told to look past them and nothing else.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n";
}
