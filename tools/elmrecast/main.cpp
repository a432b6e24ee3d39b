// elmrecast: converts a DMX file of an older format version to the current
// one, in a process of its own so that its elements are untyped.
#include "dmxformats/dmxconversion.h"

int main(int argc, char** argv) {
    DmxConversionRequest request;
    if (!ParseDmxConversionArguments(argc, argv, request)) return 2;
    InstallDmxConversion();
    return ConvertDmxFile(request) ? 0 : 1;
}
