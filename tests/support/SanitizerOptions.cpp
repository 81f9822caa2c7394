// Leak-checker settings shared by every test executable.
//
// fontconfig keeps parts of its configuration through offsets rather than pointers, so the leak checker takes them
// for lost; they live as long as the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
