// Nothing of its own: the probe plug-in only carries the filter's objects.
extern "C" __attribute__((visibility("default"))) int iht_export_probe_loaded(void) {
    return 1;
}
