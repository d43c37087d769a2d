// A loadable library that is not a component module: it has no DllGetClassObject.
extern "C" int ComTestAnswer()
{
    return 42;
}
