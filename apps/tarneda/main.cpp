#include "apps/tarneda/pipeline.hpp"

int main(int argc, char** argv) {
    return tarneda::run(argc, argv);
}
