// Reading speed of the molecule-file readers on large generated inputs: a
// 100,000-atom PDB, a 10,000-record SD file and MOL2 files of both shapes.
// Time per byte should stay flat as the inputs grow (linear reading).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "chem/mol/mol2.hpp"
#include "chem/mol/pdb.hpp"
#include "chem/mol/sdf.hpp"

namespace {

using namespace tarn::chem::mol;

/// ATOM records in residues of ten atoms, chains of 1,000 residues, a TER
/// per chain, CONECT records for every tenth atom and serials past 99,999
/// written as "*****" (as programs do when the column overflows).
std::string makePdb(int atoms) {
    std::string text = "HEADER    GENERATED                               01-JAN-00   GEN1              \n";
    char line[96];
    for (int i = 1; i <= atoms; ++i) {
        const int residue = (i - 1) / 10 + 1;
        const char chain = static_cast<char>('A' + ((residue - 1) / 1000) % 26);
        char serial[8];
        if (i <= 99999) {
            std::snprintf(serial, sizeof serial, "%5d", i);
        } else {
            std::snprintf(serial, sizeof serial, "*****");
        }
        std::snprintf(line, sizeof line, "ATOM  %5s  CA  ALA %c%4d    %8.3f%8.3f%8.3f  1.00 20.00           C  \n",
                      serial, chain, residue % 10000, 0.001 * i, 0.002 * i, 0.003 * i);
        text += line;
        if (residue % 1000 == 0 && i % 10 == 0) {
            text += "TER\n";
        }
    }
    for (int i = 1; i + 1 <= atoms && i + 1 <= 99999; i += 10) {
        std::snprintf(line, sizeof line, "CONECT%5d%5d\n", i, i + 1);
        text += line;
    }
    text += "END\n";
    return text;
}

std::string makeSdfRecord(int index) {
    std::string record = "mol" + std::to_string(index) +
                         "\n     RDKit          3D\n\n"
                         "  9  8  0  0  0  0  0  0  0  0999 V2000\n";
    const char* elements[] = {"C", "C", "O", "H", "H", "H", "H", "H", "H"};
    char line[96];
    for (int a = 0; a < 9; ++a) {
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n", 0.1 * a,
                      -0.2 * a, 0.3 * a, elements[a]);
        record += line;
    }
    const int bonds[8][2] = {{1, 2}, {2, 3}, {1, 4}, {1, 5}, {1, 6}, {2, 7}, {2, 8}, {3, 9}};
    for (const auto& bond : bonds) {
        std::snprintf(line, sizeof line, "%3d%3d  1  0\n", bond[0], bond[1]);
        record += line;
    }
    record += "M  END\n>  <ID>  (" + std::to_string(index) + ")\n" + std::to_string(index) +
              "\n\n>  <MW>\n46.07\n\n$$$$\n";
    return record;
}

std::string makeSdf(int records) {
    std::string text;
    for (int i = 1; i <= records; ++i) {
        text += makeSdfRecord(i);
    }
    return text;
}

std::string makeMol2(int molecules, int atoms_per_molecule) {
    std::string text;
    char line[128];
    for (int m = 1; m <= molecules; ++m) {
        text += "@<TRIPOS>MOLECULE\nmol" + std::to_string(m) + "\n" + std::to_string(atoms_per_molecule) + " " +
                std::to_string(atoms_per_molecule - 1) + " 1 0 0\nSMALL\nGASTEIGER\n\n@<TRIPOS>ATOM\n";
        for (int a = 1; a <= atoms_per_molecule; ++a) {
            std::snprintf(line, sizeof line, "%7d C%-8d %10.4f%10.4f%10.4f C.3     1  UNL1       -0.0418\n", a, a,
                          0.1 * a, -0.2 * a, 0.3 * a);
            text += line;
        }
        text += "@<TRIPOS>BOND\n";
        for (int b = 1; b < atoms_per_molecule; ++b) {
            std::snprintf(line, sizeof line, "%6d%6d%6d    1\n", b, b, b + 1);
            text += line;
        }
        text += "@<TRIPOS>SUBSTRUCTURE\n     1 UNL1        1 GROUP             0       ****  ****    0\n";
    }
    return text;
}

void BM_ParsePdb(benchmark::State& state) {
    const std::string text = makePdb(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FormatParseResult result = parsePdb(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["atoms"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParsePdb)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseSdf(benchmark::State& state) {
    const std::string text = makeSdf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FormatParseResult result = parseSdf(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    state.counters["records"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ParseSdf)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseMol2ManyMolecules(benchmark::State& state) {
    const std::string text = makeMol2(static_cast<int>(state.range(0)), 9);
    for (auto _ : state) {
        FormatParseResult result = parseMol2(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseMol2ManyMolecules)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseMol2LargeMolecule(benchmark::State& state) {
    const std::string text = makeMol2(1, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        FormatParseResult result = parseMol2(text);
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseMol2LargeMolecule)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
