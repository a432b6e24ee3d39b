// The text and binary forms of every attribute value type. Each reader and
// writer picks the form by the buffer's text flag and returns true when the
// buffer's error state is clear afterwards. Text output of strings and
// arrays follows the data model's string conversion and array separator.
#pragma once

#include <string>

#include "datamodel/attributetypes.h"

class CUtlBuffer;

bool Serialize_Float(CUtlBuffer& buf, float value);
// Blank-separated float texts (binary: the floats one after another).
bool Serialize_FloatList(CUtlBuffer& buf, int count, const float* values);
bool Serialize_Int(CUtlBuffer& buf, int value);
bool Serialize_Bool(CUtlBuffer& buf, bool value);
bool Serialize_DmeTime(CUtlBuffer& buf, DmeTime_t value);
bool Serialize_Vector2D(CUtlBuffer& buf, const Vector2D& value);
bool Serialize_Vector(CUtlBuffer& buf, const Vector& value);
bool Serialize_Vector4D(CUtlBuffer& buf, const Vector4D& value);
bool Serialize_QAngle(CUtlBuffer& buf, const QAngle& value);
bool Serialize_Quaternion(CUtlBuffer& buf, const Quaternion& value);
bool Serialize_KMatrix(CUtlBuffer& buf, const KMatrix& value);
bool Serialize_Color(CUtlBuffer& buf, const Color& value);
bool Serialize_BinaryBlock(CUtlBuffer& buf, const CUtlBinaryBlock& value);
bool Serialize_String(CUtlBuffer& buf, const char* value);
bool Serialize_ObjectId(CUtlBuffer& buf, const DmObjectId_t& value);

bool Unserialize_Bool(CUtlBuffer& buf, bool& value);
bool Unserialize_Int(CUtlBuffer& buf, int& value);
bool Unserialize_Float(CUtlBuffer& buf, float& value);
bool Unserialize_DmeTime(CUtlBuffer& buf, DmeTime_t& value);
bool Unserialize_Vector2D(CUtlBuffer& buf, Vector2D& value);
bool Unserialize_Vector(CUtlBuffer& buf, Vector& value);
bool Unserialize_Vector4D(CUtlBuffer& buf, Vector4D& value);
bool Unserialize_QAngle(CUtlBuffer& buf, QAngle& value);
// Normalised after reading unless its squared length is 0.
bool Unserialize_Quaternion(CUtlBuffer& buf, Quaternion& value);
bool Unserialize_KMatrix(CUtlBuffer& buf, KMatrix& value);
// A colour of fewer than four numbers fails (the numbers read are kept,
// alpha 255).
bool Unserialize_Color(CUtlBuffer& buf, Color& value);
bool Unserialize_BinaryBlock(CUtlBuffer& buf, CUtlBinaryBlock& value);
bool Unserialize_String(CUtlBuffer& buf, std::string& value);
// On failure the id is all zeros.
bool Unserialize_ObjectId(CUtlBuffer& buf, DmObjectId_t& value);

// Uniform forms for the per-type templates. String values are symbols of
// the data model; element handles are written by the encodings themselves,
// so their forms fail here.
inline bool SerializeValue(CUtlBuffer& buf, int v) { return Serialize_Int(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, float v) { return Serialize_Float(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, bool v) { return Serialize_Bool(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, DmeTime_t v) { return Serialize_DmeTime(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const Color& v) { return Serialize_Color(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const Vector2D& v) { return Serialize_Vector2D(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const Vector& v) { return Serialize_Vector(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const Vector4D& v) { return Serialize_Vector4D(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const QAngle& v) { return Serialize_QAngle(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const Quaternion& v) { return Serialize_Quaternion(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const KMatrix& v) { return Serialize_KMatrix(buf, v); }
inline bool SerializeValue(CUtlBuffer& buf, const CUtlBinaryBlock& v) { return Serialize_BinaryBlock(buf, v); }
bool SerializeValue(CUtlBuffer& buf, CUtlSymbolLarge v);
inline bool SerializeValue(CUtlBuffer& buf, DmElementHandle_t) { return false; }

inline bool UnserializeValue(CUtlBuffer& buf, int& v) { return Unserialize_Int(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, float& v) { return Unserialize_Float(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, bool& v) { return Unserialize_Bool(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, DmeTime_t& v) { return Unserialize_DmeTime(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, Color& v) { return Unserialize_Color(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, Vector2D& v) { return Unserialize_Vector2D(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, Vector& v) { return Unserialize_Vector(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, Vector4D& v) { return Unserialize_Vector4D(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, QAngle& v) { return Unserialize_QAngle(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, Quaternion& v) { return Unserialize_Quaternion(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, KMatrix& v) { return Unserialize_KMatrix(buf, v); }
inline bool UnserializeValue(CUtlBuffer& buf, CUtlBinaryBlock& v) { return Unserialize_BinaryBlock(buf, v); }
bool UnserializeValue(CUtlBuffer& buf, CUtlSymbolLarge& v);
inline bool UnserializeValue(CUtlBuffer& buf, DmElementHandle_t&) { return false; }

// Array forms over the scalar forms.
template <class T>
bool SerializeArray(CUtlBuffer& buf, const CUtlVector<T>& values);
template <class T>
bool UnserializeArray(CUtlBuffer& buf, CUtlVector<T>& values);
