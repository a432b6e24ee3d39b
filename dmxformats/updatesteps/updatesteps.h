// The update steps of the DMX format updaters and the helpers they share.
// A step works on one element of an untyped tree by type name and attribute
// name (no element class is needed), returns true to go on and false to stop
// the update. Type names compare exactly; derived types do not count.
#pragma once

#include "datamodel/element.h"
#include "foundation/mathlib.h"

// Steps by number: entry k of the standard list upgrades version k to k+1.
bool ConvertTimeAttributes(CDmElement* element);                  // 1
bool SplitTransformSelectionGroups(CDmElement* element);          // 2
bool ConvertBalanceToStereo(CDmElement* element);                 // 3
bool CreateAnimationSetGroups(CDmElement* element);               // 4
bool MoveLightsIntoTransforms(CDmElement* element);               // 5
bool TypeTransformControls(CDmElement* element);                  // 6
bool ConvertJointTransformsToJointList(CDmElement* element);      // 7
bool ConvertSelectionGroupsToControlGroups(CDmElement* element);  // 8
bool ConvertMultilevelControls(CDmElement* element);              // 9
bool RemoveStaleControlAttributes(CDmElement* element);           // 10
bool MoveDisplaySetsToAnimationSets(CDmElement* element);         // 11
bool CreateBookmarkSets(CDmElement* element);                     // 12
bool FlattenAnimationSetGroups(CDmElement* element);              // 13
bool RemoveEmbeddedConstraintAttributes(CDmElement* element);     // 14
bool MergeTransformControlHalves(CDmElement* element);            // 15
bool RemoveProceduralPresetGroups(CDmElement* element);           // 16
bool RemoveDisplaySets(CDmElement* element);                      // 17
// "qmv_session" 15 to 16.
bool ConvertSessionSettings(CDmElement* element);
// "pcf" 1 to 2.
bool RenameParticleOperators(CDmElement* element);

// Shared helpers -------------------------------------------------------------------

enum ChannelDirection_t { CHANNEL_FROM, CHANNEL_TO };

// True when the element's type name is exactly `typeName`.
bool IsElementType(const CDmElement* element, const char* typeName);

// The first "DmeChannel" that refers to the element through its
// "fromElement" (or "toElement") and whose "fromAttribute" (or
// "toAttribute") string equals the attribute name; null if none.
CDmElement* FindChannelByTarget(const CDmElement* element, const char* attributeName, ChannelDirection_t direction);

// The only layer of the channel's log, null unless its "layers" holds
// exactly one entry.
CDmElement* GetSingleLogLayer(const CDmElement* channel);

// The transform that applies B, then A.
void ComposeTransforms(const Vector& positionA, const Vector& positionB, const Quaternion& rotationA,
                       const Quaternion& rotationB, Vector& positionOut, Quaternion& rotationOut);

// A new element of a step: in the file of `creator`, with its visit mark.
CDmElement* CreateStepElement(const char* typeName, const char* name, const CDmElement* creator);

// A new "DmeControlGroup" in the parent's file with the parent's visit mark,
// its "children" and "controls" lists and grey colours; appended to the
// parent's "children" when the parent is a control group.
CDmElement* CreateControlGroup(const char* name, CDmElement* parent);

// The element list of that name, added when absent; null when an attribute
// of the name has another type.
CDmAttribute* FindOrAddElementArray(CDmElement* element, const char* name);
