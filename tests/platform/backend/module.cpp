// A library for the tests to load and to find among a process's modules.
#ifdef _WIN32
#define NIMBREL_EXPORT extern "C" __declspec(dllexport)
#else
#define NIMBREL_EXPORT extern "C" __attribute__((visibility("default")))
#endif

NIMBREL_EXPORT int nimbrel_backend_module_answer()
{
    return 42;
}
