/* A tiny shared library that the suite simulator loads as a "module" under suite file names. */
int nimbrel_simmodule_marker(void)
{
    return 42;
}
