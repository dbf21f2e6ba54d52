// Linked into every program of the sanitizer build, so that the options
// hold however the program is started: the end-to-end tests start the
// installer with an environment of their own.
extern "C" {

// verify_asan_link_order=0: the tests' fault library is preloaded ahead of
// the runtime and hands the allocator calls on to it.
// allocator_may_return_null=1: a refused allocation returns null, as the C
// library's does, which the code under test must handle.
// exitcode=99, here and below: a report never passes for the launcher's own
// status 1.
const char *__asan_default_options() {
  return "verify_asan_link_order=0:allocator_may_return_null=1:detect_leaks=1:exitcode=99";
}

const char *__ubsan_default_options() { return "print_stacktrace=1:exitcode=99"; }

}  // extern "C"
