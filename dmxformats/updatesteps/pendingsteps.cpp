// The animation-set steps are not converted yet: these versions pass through
// unchanged, so that the lists keep one entry per version and the steps
// before and after them still run.
#include "dmxformats/updatesteps/updatesteps.h"

bool SplitTransformSelectionGroups(CDmElement*) { return true; }
bool ConvertBalanceToStereo(CDmElement*) { return true; }
bool CreateAnimationSetGroups(CDmElement*) { return true; }
bool TypeTransformControls(CDmElement*) { return true; }
bool ConvertSelectionGroupsToControlGroups(CDmElement*) { return true; }
bool ConvertMultilevelControls(CDmElement*) { return true; }
bool RemoveStaleControlAttributes(CDmElement*) { return true; }
bool MoveDisplaySetsToAnimationSets(CDmElement*) { return true; }
bool CreateBookmarkSets(CDmElement*) { return true; }
bool FlattenAnimationSetGroups(CDmElement*) { return true; }
bool MergeTransformControlHalves(CDmElement*) { return true; }
bool RemoveProceduralPresetGroups(CDmElement*) { return true; }
bool RemoveDisplaySets(CDmElement*) { return true; }
