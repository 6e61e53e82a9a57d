// kestrafold-encode: compresses a DSDIFF file of plain DSD into one with DST-coded sound data.
#include "encode/EncodeCommand.h"

#include <iostream>

int main(int, char** argv)
{
    // argv is closed by a null entry.
    return marlune::encode(argv, std::cout, std::cerr);
}
