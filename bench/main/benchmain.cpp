// The main of the benchmark programs that have none of their own.
#include "benchmain.h"

int main(int argc, char** argv) {
    return Norvak::Bench::runBenchmarks(argc, argv);
}
