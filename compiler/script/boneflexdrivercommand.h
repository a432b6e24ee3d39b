// $boneflexdriver <bone> <tx|ty|tz> <flex controller> <min> <max>: the
// bone's translation component drives the controller over [min, max]. A
// second line for the same bone and controller (names without regard to
// case) replaces the first one's values.
#pragma once

void RegisterBoneFlexDriverCommand();
