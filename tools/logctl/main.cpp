#include <iostream>

#include "VeskLogctl.h"

int main(int argc, char** argv) {
    return vesk_logctl::VeskLogctlMain(argc, argv, std::cout, std::cerr);
}
