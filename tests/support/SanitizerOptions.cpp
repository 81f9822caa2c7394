// Sanitizer settings shared by every test executable, test tool and fuzz target (compiled into each of them).
//
// fontconfig keeps parts of its configuration through offsets rather than pointers, so the leak checker takes them
// for lost; they live as long as the process. libdbus, which Qt's X11 platform uses, keeps a connection buffer for
// the life of the process in the same way.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

// The address sanitizer's defaults; ASAN_OPTIONS, read after them, sets the same (tests/CMakeLists.txt).
//
// intercept_tls_get_addr=0: the runtime's interceptor of __tls_get_addr (up to GCC 13 and LLVM 16) takes a dynamic
// TLS block whose start lies at a certain offset within its page for one with an old glibc header and reads the two
// words before it as that block's bounds. Where malloc has placed an ordinary block there, LeakSanitizer's tracer
// follows those bogus bounds and dies ("Tracer caught signal 11") once the work is done, and the process ends with 1
// whatever it did: which drawing does it depends only on where its allocations fall. Without the interceptor the leak
// check still runs at exit and reports a block really lost (tests/platform/LeakCheckTest.cpp).
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
