// Shared bits of the compile-state tests: console capture and exit status.
#pragma once

#include "support/compilestate_fixture.h"

#include <string>

// Every test starts from a clean compile state with its console captured.
using StateTest = CompileStateTest;
