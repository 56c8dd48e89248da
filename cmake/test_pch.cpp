// The precompiled GoogleTest and GoogleMock headers that the test programs share are built with
// this empty program.
int main() { return 0; }
