// The walk that runs one update step over every element of a freshly read
// tree. Each element carries a visit mark (user flag bit 0); a pass sets it
// to the pass's value, so inverting the value between passes makes every
// element unvisited again without a clearing pass. The tree is hostile
// input: the walk keeps its own stack, holds handles (a step may destroy
// elements) and enters only elements of the root's file.
#pragma once

#include "datamodel/element.h"

// One update step: true to go on, false to stop the update.
using DmUpdateStepFn = bool (*)(CDmElement* element);

// The user flag bit that holds the visit mark.
constexpr int kDmUpdateVisitMarkBit = 0;

// Clears the visit mark of every element of the file (the purge of
// unreferenced elements leaves it set), so that the first pass, whose mark
// is true, reaches them all.
void ClearUpdateVisitMarks(DmFileId_t fileId);

// Runs `step` once on every element reachable from the root (parents before
// children, attributes in the element's order) whose mark differs from
// `mark`. False when a step returns false or the root is gone.
bool RunUpdateStep(DmUpdateStepFn step, DmElementHandle_t root, bool mark);

// An element created by a step takes the mark of the element the step works
// on, so that the creating pass does not visit it but later passes do.
void InheritVisitMark(CDmElement* created, const CDmElement* creator);
