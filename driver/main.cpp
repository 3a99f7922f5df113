#include "driver/run_modes.h"

int main(int argc, char** argv) {
    return run_moraine(argc, argv);
}
