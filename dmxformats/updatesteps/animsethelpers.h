// Helpers of the animation-set update steps: element lists read as handle
// copies, name lookups, the control-group finders and moves, the stereo
// split of a value and its balance. Every walk over "children" lists keeps
// its own stack and a visited set: a file decides how deep and how cyclic
// its group tree is.
#pragma once

#include <vector>

#include "datamodel/element.h"

// A copy of the handles of an element list; empty when the element or the
// list is missing or the attribute has another type.
std::vector<DmElementHandle_t> ElementListHandles(const CDmElement* element, const char* name);

// The element list of that name, or null.
CDmAttribute* FindElementArray(const CDmElement* element, const char* name);

// Appends to the element list, adding it when absent; false when an
// attribute of the name has another type.
bool AppendToElementList(CDmElement* owner, const char* name, DmElementHandle_t entry);

// Removes every occurrence of the entry from the owner's element list.
void RemoveFromElementList(CDmElement* owner, const char* name, DmElementHandle_t entry);

// True when the element list of the owner holds the entry.
bool ElementListContains(const CDmElement* owner, const char* name, DmElementHandle_t entry);

// Elements of the element's file that refer to it through an attribute of
// that name, each once, in referrer order.
std::vector<CDmElement*> ReferrersThrough(const CDmElement* element, const char* attributeName);

// ASCII case-insensitive equality (no locale).
bool NamesEqualNoCase(const char* a, const char* b);

// Warns that a step stops the update: the step, the element and what was
// missing. Returns false for the step to return.
bool StepFails(const char* step, const CDmElement* element, const char* what);

// The first resolving entry of the list whose name equals `name` without
// regard to case, with its index (-1 when none).
CDmElement* FindElementByName(const CDmElement* owner, const char* listName, const char* name, int* index = nullptr);
// The same over a set's "controls".
CDmElement* FindControlByName(const CDmElement* animationSet, const char* name, int* index = nullptr);

// Depth-first over "children" (each group once), the first group whose name
// matches without regard to case; below the direct children only when
// recursive. The group itself is not compared.
CDmElement* FindChildControlGroup(const CDmElement* group, const char* name, bool recursive);

// That match (searched recursively), or a new "DmeControlGroup" in the
// root's file with the mark source's visit mark appended to the root's
// "children" (when the root has that list).
CDmElement* FindOrCreateChildControlGroup(CDmElement* root, const CDmElement* markSource, const char* name);

// True when neither the group nor any group reached through "children"
// holds a non-empty "controls" list.
bool IsControlGroupEmpty(const CDmElement* group);

// Moves G's controls and children into its parent group (the first control
// group listing G in "children", else the root) and takes G out of the
// parent's "children"; G itself stays. The parent, or null.
CDmElement* MergeControlGroupIntoParent(CDmElement* group, CDmElement* root);

// Takes the control out of every "controls", "elementList" and
// "displaySetElements" list of its file that holds it, then destroys it.
void RemoveControlEverywhere(CDmElement* control);

// Moves the group from its first "children" referrer to the new parent's
// "children"; nothing when that referrer already is the new parent.
void ReparentControlGroup(CDmElement* group, CDmElement* newParent);

// The stereo split of value v at balance b (0 left, 0.5 centre, 1 right)
// around the neutral value d, in single precision.
void SplitStereoValue(float v, float b, float d, float& left, float& right);

// 0.5 for the face controls whose neutral balance is the centre, else 0.
float GetFaceControlBalanceDefault(const char* controlName);

// Helpers of single steps, public for their tests ------------------------------------

// Presets' value and balance become left and right values; true.
bool ConvertPresetBalance(CDmElement* preset);
// True when the attribute is a time list, after an int list is changed to one.
bool EnsureTimeArray(CDmAttribute* attribute);
// Regroups the controls of each animation set the rig lists (step 17).
void ConvertRigDisplaySets(CDmElement* rig);
// A "DmeBookmarkSet" of the element's bookmarks on the clip (when forced
// or they are not empty); the element loses "bookmarks" either way.
void MakeBookmarkSet(const char* name, CDmElement* element, CDmElement* clip, bool force);
// Appends the group's sets and those of its descendants to the clip's
// "animationSets", then destroys the groups, children first.
void AppendGroupAnimationSets(CDmElement* group, CDmElement* clip);
