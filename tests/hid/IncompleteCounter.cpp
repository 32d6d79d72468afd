// Exports only the first of the counter's functions.
extern "C" __attribute__((visibility("default"))) void IncrementInstance() {}
