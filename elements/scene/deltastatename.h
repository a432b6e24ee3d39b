// Canonical names of combination delta states: the "_"-separated parts
// sorted byte-wise ("mouth_open_jaw" -> "jaw_mouth_open"), so that one
// combination has one name whatever order its parts were written in.
#pragma once

#include <string>

// Null or a name without "_" is its own canonical name (null gives "").
std::string ComputeCanonicalDeltaStateName(const char* name);

// The parts folded to lower case and sorted: two names are the same
// combination when these agree ("B_a" and "a_B").
std::string ComputeCaseFoldedDeltaStateKey(const char* name);
