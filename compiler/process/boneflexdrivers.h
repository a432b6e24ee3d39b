// The script's bone flex drivers: one file-less driver list per compile,
// bound to the source nodes and final bones by the bone passes
// (BindBoneFlexDriversToSource / ToBones in boneside.h), which leave the
// bound drivers in the compile state's table for the writer.
#pragma once

class CDmeBoneFlexDriverList;

// The compile's driver list; created (in no file) on the first call with
// create set, else null until then.
CDmeBoneFlexDriverList* GetBoneFlexDriverList(bool create);
