/*
 * Passes the command line to voxlathe_main and exits with its result.
 */
#include "front/driver.h"

int main(int argc, char** argv) { return voxlathe_main(argc, argv); }
