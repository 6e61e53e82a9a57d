// kestrafold-generate: writes a synthetic DSD test signal into a DSDIFF file.
#include "generate/GenerateCommand.h"

#include <iostream>

int main(int, char** argv)
{
    // argv is closed by a null entry.
    return marlune::generate(argv, std::cout, std::cerr);
}
