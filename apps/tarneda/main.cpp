#include <unistd.h>

#include <iostream>

#include "apps/tarneda/stages.hpp"

// The report goes to standard output; diagnostics, the error line and, on a
// terminal, the progress line go to standard error.
int main(int argc, char** argv) {
    tarneda::StreamSink sink(std::cerr, isatty(STDERR_FILENO) == 1);
    return tarneda::run_command_line(argc, argv, std::cout, std::cerr, sink);
}
