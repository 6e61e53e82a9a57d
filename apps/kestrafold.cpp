// kestrafold: converts a DSDIFF file with DST-coded sound data into one with plain DSD.
#include "cli/Kestrafold.h"

int main(int, char** argv)
{
    // argv is closed by a null entry, as the converter's argument vector is.
    return marlune::runConversion(argv);
}
