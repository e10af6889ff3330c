// Qt's font lookup and its D-Bus link (tray, theme) keep caches of those libraries until the
// process ends; LeakSanitizer is told so.

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
