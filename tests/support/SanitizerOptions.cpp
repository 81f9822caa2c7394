// Leak-checker settings shared by every test executable.
//
// fontconfig keeps parts of its configuration through offsets rather than pointers, so the leak checker takes them
// for lost; they live as long as the process. libdbus, which Qt's X11 platform uses, keeps a connection buffer for
// the life of the process in the same way.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
