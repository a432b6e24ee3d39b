// Constraint and twist bones (procedural bones from rig constraints of
// element sources): their bones are resolved against the final bone table
// and the driven bones are marked procedural. A name that finds no bone is
// fatal: the compiled constraint would point at no bone.
#pragma once

void ResolveConstraintBones();
