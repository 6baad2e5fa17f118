#include <iostream>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::cerr << "tarneda: not yet implemented\n";
    return 1;
}
