// A shared library that is no plug-in: it exports a function, but no effect entry point.

extern "C" __attribute__((visibility("default"))) int effectHostTestUnrelated() {
    return 42;
}
