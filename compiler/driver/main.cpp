// tarnquill: the program entry is a thin shell over the compile driver.
#include "compiler/driver/driver.h"

int main(int argc, char** argv) { return TarnQuillMain(argc, argv); }
