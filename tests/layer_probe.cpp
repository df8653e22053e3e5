// Compiled with one layer's include path and nothing else (the `layers`
// test): LAYER_PROBE_HEADER names a header that layer may or may not use.
#include LAYER_PROBE_HEADER
