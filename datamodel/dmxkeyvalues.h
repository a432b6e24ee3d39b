// The element type the keyvalues encoding gives a key with sub-keys, by the
// key's name and its nesting depth (0 for top-level keys). Without a lookup,
// or when it answers null, the type is "DmElement".
#pragma once

using DmxKeyValuesElementTypeFn = const char* (*)(const char* keyName, int depth);
void SetDmxKeyValuesElementTypeFn(DmxKeyValuesElementTypeFn fn);
