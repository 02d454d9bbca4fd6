// A shared library that exports neither CreateQueue nor DeleteQueue, for the
// loader's failure to find them.

#if defined(_WIN32)
#define PRIOQ_TEST_EXPORT __declspec(dllexport)
#else
#define PRIOQ_TEST_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PRIOQ_TEST_EXPORT int PrioqTestNotAQueueLibrary() {
  return 1;
}
