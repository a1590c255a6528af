// Sanitized builds: an allocation too large to satisfy gives a null
// pointer, which the program reports, instead of ending the process.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
