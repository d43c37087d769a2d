// Test library: a module in the program folder without the package entry point.
extern "C" __attribute__((visibility("default"))) int NotAPackage()
{
    return 1;
}
