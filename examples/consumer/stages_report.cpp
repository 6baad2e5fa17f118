// A program built against an installed tarnlib that runs the stages of
// tarneda in-process over one run record: it reads the structure files named
// on the command line and writes the report `tarneda <files>` writes, with
// the same diagnostics and error line on standard error.
//
//   stages_report examples/water_dimer.xyz

#include <iostream>

#include "apps/tarneda/stages.hpp"

int main(int argc, char** argv) {
    tarneda::RunRecord record;
    record.options.inputs.assign(argv + 1, argv + argc);
    tarneda::StreamSink diagnostics(std::cerr, false);
    tarneda::run_stages(record, diagnostics, std::cout);
    return tarneda::write_outcome(record.outcome, std::cerr);
}
