// The core tests ask for allocations no allocator can serve (a stream growing to petabytes) and
// check that the code answers the failure. Under AddressSanitizer such a request must come back
// as null, as it does from the C library, instead of ending the run with a report.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}
