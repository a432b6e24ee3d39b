// Our FBX interface: the scene-access operations that the FBX importer calls,
// under the names it calls them by, over our own reader of FBX 7.x files
// (binary and ASCII). Only reading is offered. All values are doubles.
//
// Ownership: the manager owns nothing; a scene owns every object it holds
// (freed by FbxScene::Destroy); importers, settings and managers are freed by
// their own Destroy. Pointers into a scene stay valid until it is destroyed
// or imported into again.
#pragma once

#include "platform/fbx/fbx_math.h"
#include "platform/fbx/fbx_time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FbxScene;
class FbxNode;
class FbxAnimLayer;
class FbxAnimCurve;
class FbxAnimCurveNode;
class FbxAnimStack;
class FbxObject;
struct FbxPropertyData;

namespace fbxfile {
struct FbxFile;
class SceneBuilder;
}  // namespace fbxfile

// ---- small value types ----------------------------------------------------

class FbxString {
public:
    FbxString() = default;
    FbxString(const char* text) : text_(text ? text : "") {}
    FbxString(const std::string& text) : text_(text) {}
    const char* Buffer() const { return text_.c_str(); }
    operator const char*() const { return text_.c_str(); }
    size_t GetLen() const { return text_.size(); }
    size_t Size() const { return text_.size(); }
    bool IsEmpty() const { return text_.empty(); }
    // Replaces the first occurrence of find at or after start; false when none.
    bool FindAndReplace(const char* find, const char* replaceBy, size_t start = 0);
    int Find(const char* text, size_t start = 0) const;
    bool operator==(const FbxString& o) const { return text_ == o.text_; }
    bool operator==(const char* o) const { return text_ == (o ? o : ""); }
    bool operator<(const FbxString& o) const { return text_ < o.text_; }
    const std::string& Std() const { return text_; }

private:
    std::string text_;
};

template <typename T>
class FbxArray {
public:
    int GetCount() const { return int(items_.size()); }
    int Size() const { return int(items_.size()); }
    T& operator[](int i) { return items_[size_t(i)]; }
    const T& operator[](int i) const { return items_[size_t(i)]; }
    T GetAt(int i) const { return items_[size_t(i)]; }
    int Add(const T& item) { items_.push_back(item); return int(items_.size()) - 1; }
    void Clear() { items_.clear(); }

private:
    std::vector<T> items_;
};

// Deletes the owned pointers of an array (the stack names of
// FbxScene::FillAnimStackNameArray) and empties it.
template <typename T>
void FbxArrayDelete(FbxArray<T*>& array) {
    for (int i = 0; i < array.GetCount(); ++i) delete array[i];
    array.Clear();
}

enum EFbxType {
    eFbxUndefined, eFbxChar, eFbxUChar, eFbxShort, eFbxUShort, eFbxUInt, eFbxLongLong, eFbxULongLong,
    eFbxHalfFloat, eFbxBool, eFbxInt, eFbxFloat, eFbxDouble, eFbxDouble2, eFbxDouble3, eFbxDouble4,
    eFbxDouble4x4, eFbxEnum, eFbxEnumM, eFbxString, eFbxTime, eFbxReference, eFbxBlob, eFbxDistance,
    eFbxDateTime, eFbxTypeCount
};

class FbxDataType {
public:
    FbxDataType(EFbxType type = eFbxUndefined, const char* name = "") : type_(type), name_(name ? name : "") {}
    EFbxType GetType() const { return type_; }
    const char* GetName() const { return name_.c_str(); }
    bool Valid() const { return type_ != eFbxUndefined; }
    bool operator==(const FbxDataType& o) const { return type_ == o.type_; }

private:
    EFbxType type_;
    std::string name_;
};

class FbxStatus {
public:
    enum EStatusCode {
        eSuccess = 0, eFailure, eInsufficientMemory, eInvalidParameter, eIndexOutOfRange, ePasswordError,
        eInvalidFileVersion, eInvalidFile, eSceneCheckFail
    };
    EStatusCode GetCode() const { return code_; }
    const char* GetErrorString() const { return message_.c_str(); }
    bool Error() const { return code_ != eSuccess; }
    void SetCode(EStatusCode code, const char* message = "");
    void Clear() { code_ = eSuccess, message_ = "Success"; }

private:
    EStatusCode code_ = eSuccess;
    std::string message_ = "Success";
};

// ---- classes and queries --------------------------------------------------

struct FbxClassInfo {
    const char* name;
    const FbxClassInfo* parent;
};

class FbxClassId {
public:
    constexpr explicit FbxClassId(const FbxClassInfo* info = nullptr) : info_(info) {}
    // True when this class is the other or derives from it.
    bool Is(const FbxClassId& other) const;
    const char* GetName() const { return info_ ? info_->name : ""; }
    bool IsValid() const { return info_ != nullptr; }
    bool operator==(const FbxClassId& o) const { return info_ == o.info_; }

private:
    const FbxClassInfo* info_;
};

class FbxCriteria {
public:
    FbxCriteria() = default;
    static FbxCriteria ObjectType(const FbxClassId& classId) { FbxCriteria c; c.classId_ = classId; return c; }
    bool Matches(const FbxObject* object) const;

private:
    FbxClassId classId_;
};

#define FBX_LAYER_CLASS(Name)                                    \
public:                                                          \
    static const FbxClassId ClassId;                             \
    FbxClassId GetClassId() const override { return ClassId; }

// ---- properties -----------------------------------------------------------

enum class FbxPropertyFlags { eNone = 0, eAnimatable = 1, eUserDefined = 2, eHidden = 4, eAnimated = 8 };

// A handle on one property of an object (or an invalid handle). Values are
// kept as doubles (numbers, vectors, times in ticks) or as text.
class FbxProperty {
public:
    FbxProperty() = default;
    explicit FbxProperty(FbxPropertyData* data) : data_(data) {}
    bool IsValid() const { return data_ != nullptr; }
    FbxString GetName() const;
    const char* GetNameAsCStr() const;
    const char* GetLabel() const;
    FbxDataType GetPropertyDataType() const;
    bool GetFlag(FbxPropertyFlags flag) const;
    bool HasMinLimit() const;
    bool HasMaxLimit() const;
    double GetMinLimit() const;
    double GetMaxLimit() const;
    FbxObject* GetFbxObject() const;

    // Static value, converted: numbers to any arithmetic type, the first
    // three numbers to FbxDouble3 / FbxVector4, text to FbxString.
    template <typename T>
    T Get() const;
    // The value at a time, from the current stack's first layer when the
    // property is animated there; FBXSDK_TIME_INFINITE gives the static value.
    template <typename T>
    T EvaluateValue(const FbxTime& time = FBXSDK_TIME_INFINITE) const;
    double EvaluateComponent(int component, const FbxTime& time) const;
    // The curve node of the property on that layer, or null.
    FbxAnimCurveNode* GetCurveNode(FbxAnimLayer* layer) const;

    int GetSrcObjectCount() const;
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(int index = 0) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;
    template <typename T>
    int GetSrcObjectCount() const { return GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId)); }
    template <typename T>
    T* GetSrcObject(int index = 0) const { return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType(T::ClassId), index)); }

    bool ConnectSrcObject(FbxObject* object);
    bool operator==(const FbxProperty& o) const { return data_ == o.data_; }
    FbxPropertyData* Data() const { return data_; }

private:
    double Number(int index) const;
    FbxPropertyData* data_ = nullptr;
};

struct FbxPropertyData {
    std::string name, typeName, label, flags;
    EFbxType type = eFbxUndefined;
    std::vector<double> numbers;
    std::string text;
    bool hasMin = false, hasMax = false;
    double minimum = 0, maximum = 0;
    FbxObject* owner = nullptr;
    std::vector<FbxObject*> sources;  // objects connected to this property (OP)
};

// ---- objects --------------------------------------------------------------

class FbxObject {
public:
    static const FbxClassId ClassId;
    virtual ~FbxObject();
    virtual FbxClassId GetClassId() const { return ClassId; }

    // The name without its class ("Name\x00\x01Class" or "Class::Name");
    // both keep any name space.
    const char* GetName() const { return name_.c_str(); }
    const char* GetNameOnly() const { return name_.c_str(); }
    int64_t GetUniqueID() const { return id_; }
    // The class text of the file ("Model", "Geometry" ...) and its sub-type.
    const char* GetFileClass() const { return fileClass_.c_str(); }
    const char* GetFileSubType() const { return subType_.c_str(); }
    FbxScene* GetScene() const { return scene_; }

    FbxProperty FindProperty(const char* name, bool caseSensitive = true) const;
    FbxProperty GetFirstProperty() const;
    FbxProperty GetNextProperty(const FbxProperty& property) const;
    int GetPropertyCount() const { return int(properties_.size()); }

    int GetSrcObjectCount() const { return int(sources_.size()); }
    int GetSrcObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetSrcObject(int index = 0) const;
    FbxObject* GetSrcObject(const FbxCriteria& criteria, int index = 0) const;
    int GetDstObjectCount() const { return int(destinations_.size()); }
    int GetDstObjectCount(const FbxCriteria& criteria) const;
    FbxObject* GetDstObject(int index = 0) const;
    FbxObject* GetDstObject(const FbxCriteria& criteria, int index = 0) const;
    template <typename T>
    int GetSrcObjectCount() const { return GetSrcObjectCount(FbxCriteria::ObjectType(T::ClassId)); }
    template <typename T>
    T* GetSrcObject(int index = 0) const { return static_cast<T*>(GetSrcObject(FbxCriteria::ObjectType(T::ClassId), index)); }
    template <typename T>
    int GetDstObjectCount() const { return GetDstObjectCount(FbxCriteria::ObjectType(T::ClassId)); }
    template <typename T>
    T* GetDstObject(int index = 0) const { return static_cast<T*>(GetDstObject(FbxCriteria::ObjectType(T::ClassId), index)); }

    // Connects object as a source of this one (this becomes its destination).
    bool ConnectSrcObject(FbxObject* object);

    // Frees a scene (and everything in it); objects inside a scene are owned
    // by it, so for them this does nothing.
    virtual void Destroy(bool recursive = false);

    // Properties in file order (template values first, then the object's).
    std::vector<std::unique_ptr<FbxPropertyData>>& Properties() { return properties_; }
    const std::vector<std::unique_ptr<FbxPropertyData>>& Properties() const { return properties_; }
    FbxPropertyData* FindPropertyData(const char* name) const;
    // Adds (or replaces) a property with that name.
    FbxPropertyData* SetProperty(const std::string& name, const std::string& typeName, EFbxType type);
    double PropertyNumber(const char* name, int index, double fallback) const;
    FbxVector4 PropertyVector(const char* name, const FbxVector4& fallback) const;

    void SetIdentity(int64_t id, const std::string& name, const std::string& fileClass, const std::string& subType);

    FbxObject() = default;

private:
    friend class fbxfile::SceneBuilder;
    friend class FbxScene;
    int64_t id_ = 0;
    std::string name_, fileClass_, subType_;
    FbxScene* scene_ = nullptr;
    std::vector<std::unique_ptr<FbxPropertyData>> properties_;
    std::vector<FbxObject*> sources_, destinations_;
};

template <typename T>
T* FbxCast(FbxObject* object) {
    return object && object->GetClassId().Is(T::ClassId) ? static_cast<T*>(object) : nullptr;
}

// ---- node attributes and geometry -----------------------------------------

class FbxNodeAttribute : public FbxObject {
    FBX_LAYER_CLASS(FbxNodeAttribute)
public:
    enum EType {
        eUnknown, eNull, eMarker, eSkeleton, eMesh, eNurbs, ePatch, eCamera, eCameraStereo, eCameraSwitcher,
        eLight, eOpticalReference, eOpticalMarker, eNurbsCurve, eTrimNurbsSurface, eBoundary, eNurbsSurface,
        eShape, eLODGroup, eSubDiv, eCachedEffect, eLine
    };
    virtual EType GetAttributeType() const { return attributeType_; }
    int GetNodeCount() const;
    FbxNode* GetNode(int index = 0) const;
    // The type's name: the file's sub-type ("Mesh", "Null", "LimbNode", "Camera" ...).
    const char* GetTypeName() const { return typeName_.c_str(); }

private:
    friend class fbxfile::SceneBuilder;
    EType attributeType_ = eUnknown;
    std::string typeName_;
};

class FbxNull : public FbxNodeAttribute {
    FBX_LAYER_CLASS(FbxNull)
};
class FbxSkeleton : public FbxNodeAttribute {
    FBX_LAYER_CLASS(FbxSkeleton)
};

template <typename T>
class FbxLayerElementArrayTemplate {
public:
    int GetCount() const { return int(items_.size()); }
    T GetAt(int i) const { return items_[size_t(i)]; }
    const T& operator[](int i) const { return items_[size_t(i)]; }
    std::vector<T>& Items() { return items_; }
    const std::vector<T>& Items() const { return items_; }

private:
    std::vector<T> items_;
};

class FbxLayerElement {
public:
    enum EMappingMode { eNone = 0, eByControlPoint, eByPolygonVertex, eByPolygon, eByEdge, eAllSame };
    enum EReferenceMode { eDirect = 0, eIndex, eIndexToDirect };
    enum EType { eUnknown = 0, eNormal, eUV, eVertexColor, eMaterial, eUserData };
    virtual ~FbxLayerElement() = default;
    EMappingMode GetMappingMode() const { return mapping_; }
    EReferenceMode GetReferenceMode() const { return reference_; }
    const char* GetName() const { return name_.c_str(); }
    void SetMappingMode(EMappingMode m) { mapping_ = m; }
    void SetReferenceMode(EReferenceMode r) { reference_ = r; }
    void SetName(const std::string& name) { name_ = name; }

private:
    EMappingMode mapping_ = eNone;
    EReferenceMode reference_ = eDirect;
    std::string name_;
};

template <typename T>
class FbxLayerElementTemplate : public FbxLayerElement {
public:
    FbxLayerElementArrayTemplate<T>& GetDirectArray() { return direct_; }
    const FbxLayerElementArrayTemplate<T>& GetDirectArray() const { return direct_; }
    FbxLayerElementArrayTemplate<int>& GetIndexArray() { return index_; }
    const FbxLayerElementArrayTemplate<int>& GetIndexArray() const { return index_; }

private:
    FbxLayerElementArrayTemplate<T> direct_;
    FbxLayerElementArrayTemplate<int> index_;
};

class FbxLayerElementNormal : public FbxLayerElementTemplate<FbxVector4> {};
class FbxLayerElementUV : public FbxLayerElementTemplate<FbxVector2> {};
class FbxLayerElementVertexColor : public FbxLayerElementTemplate<FbxColor> {};
// Material indices live in the index array (one per polygon, or one for all).
class FbxLayerElementMaterial : public FbxLayerElementTemplate<int> {};

// One typed array of a user-data layer. Ints and bools are read as ints,
// floats and doubles as doubles.
class FbxLayerElementArray {
public:
    int GetCount() const { return int(type_ == eFbxInt || type_ == eFbxBool ? ints_.size() : reals_.size()); }
    EFbxType GetDataType() const { return type_; }
    // The data as that type (eFbxInt or eFbxDouble), or null when it is
    // stored as another; Release ends the read.
    const void* GetLocked(EFbxType asType) const;
    void Release() const {}
    int GetIntAt(int i) const { return ints_[size_t(i)]; }
    double GetDoubleAt(int i) const { return reals_[size_t(i)]; }
    std::vector<int>& Ints() { return ints_; }
    std::vector<double>& Reals() { return reals_; }
    void SetType(EFbxType type) { type_ = type; }

private:
    EFbxType type_ = eFbxUndefined;
    std::vector<int> ints_;
    std::vector<double> reals_;
};

class FbxLayerElementUserData : public FbxLayerElement {
public:
    int GetDirectArrayCount() const { return int(arrays_.size()); }
    FbxDataType GetDataType(int index) const;
    const char* GetDataName(int index) const;
    // Null (and *status false) for an index outside the arrays.
    FbxLayerElementArray* GetDirectArrayVoid(int index, bool* status = nullptr);
    struct Channel {
        std::string name;
        FbxLayerElementArray array;
    };
    std::vector<Channel>& Channels() { return arrays_; }

private:
    std::vector<Channel> arrays_;
};

class FbxGeometryBase : public FbxNodeAttribute {
    FBX_LAYER_CLASS(FbxGeometryBase)
public:
    int GetControlPointsCount() const { return int(controlPoints_.size()); }
    FbxVector4* GetControlPoints() { return controlPoints_.empty() ? nullptr : controlPoints_.data(); }
    const FbxVector4* GetControlPoints() const { return controlPoints_.empty() ? nullptr : controlPoints_.data(); }
    FbxVector4 GetControlPointAt(int index) const;

    int GetElementNormalCount() const { return int(normals_.size()); }
    FbxLayerElementNormal* GetElementNormal(int index = 0) const { return At(normals_, index); }
    int GetElementUVCount(FbxLayerElement::EType type = FbxLayerElement::eUnknown) const { return int(uvs_.size()); }
    FbxLayerElementUV* GetElementUV(int index = 0, FbxLayerElement::EType type = FbxLayerElement::eUnknown) const { return At(uvs_, index); }
    int GetElementVertexColorCount() const { return int(colors_.size()); }
    FbxLayerElementVertexColor* GetElementVertexColor(int index = 0) const { return At(colors_, index); }
    int GetElementMaterialCount() const { return int(materials_.size()); }
    FbxLayerElementMaterial* GetElementMaterial(int index = 0) const { return At(materials_, index); }
    int GetElementUserDataCount() const { return int(userData_.size()); }
    FbxLayerElementUserData* GetElementUserData(int index = 0) const { return At(userData_, index); }

    std::vector<FbxVector4>& ControlPoints() { return controlPoints_; }

private:
    friend class fbxfile::SceneBuilder;
    template <typename T>
    static T* At(const std::vector<std::unique_ptr<T>>& list, int index) {
        return index >= 0 && size_t(index) < list.size() ? list[size_t(index)].get() : nullptr;
    }
    std::vector<FbxVector4> controlPoints_;
    std::vector<std::unique_ptr<FbxLayerElementNormal>> normals_;
    std::vector<std::unique_ptr<FbxLayerElementUV>> uvs_;
    std::vector<std::unique_ptr<FbxLayerElementVertexColor>> colors_;
    std::vector<std::unique_ptr<FbxLayerElementMaterial>> materials_;
    std::vector<std::unique_ptr<FbxLayerElementUserData>> userData_;
};

class FbxDeformer : public FbxObject {
    FBX_LAYER_CLASS(FbxDeformer)
public:
    enum EDeformerType { eUnknown, eSkin, eBlendShape, eVertexCache };
    virtual EDeformerType GetDeformerType() const { return eUnknown; }
};

class FbxGeometry : public FbxGeometryBase {
    FBX_LAYER_CLASS(FbxGeometry)
public:
    int GetDeformerCount() const;
    int GetDeformerCount(FbxDeformer::EDeformerType type) const;
    FbxDeformer* GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status = nullptr) const;
    FbxDeformer* GetDeformer(int index) const;
    // The DeformPercent curve of channel i of blend shape d on the layer;
    // with create, an empty curve is made when there is none.
    FbxAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create = false);
};

class FbxMesh : public FbxGeometry {
    FBX_LAYER_CLASS(FbxMesh)
public:
    int GetPolygonCount() const { return int(polygonStarts_.size()); }
    // -1 for a polygon outside the mesh.
    int GetPolygonSize(int polygon) const;
    int GetPolygonVertex(int polygon, int corner) const;
    int GetPolygonVertexCount() const { return int(polygonVertices_.size()); }
    int* GetPolygonVertices() { return polygonVertices_.empty() ? nullptr : polygonVertices_.data(); }
    int GetPolygonVertexIndex(int polygon) const;

private:
    friend class fbxfile::SceneBuilder;
    std::vector<int> polygonVertices_;
    std::vector<int> polygonStarts_;
};

// A blend-shape target. Its control points are the base mesh's points with
// the stored offsets added at its indices.
class FbxShape : public FbxGeometryBase {
    FBX_LAYER_CLASS(FbxShape)
public:
    int GetControlPointIndicesCount() const { return int(indices_.size()); }
    int* GetControlPointIndices() { return indices_.empty() ? nullptr : indices_.data(); }
    std::vector<int>& Indices() { return indices_; }
    std::vector<FbxVector4>& Offsets() { return offsets_; }

private:
    std::vector<int> indices_;
    std::vector<FbxVector4> offsets_;
};

class FbxSubDeformer : public FbxObject {
    FBX_LAYER_CLASS(FbxSubDeformer)
};

class FbxCluster : public FbxSubDeformer {
    FBX_LAYER_CLASS(FbxCluster)
public:
    enum ELinkMode { eNormalize = 0, eAdditive, eTotalOne };
    FbxNode* GetLink() const;
    ELinkMode GetLinkMode() const { return linkMode_; }
    int GetControlPointIndicesCount() const { return int(indices_.size()); }
    int* GetControlPointIndices() { return indices_.empty() ? nullptr : indices_.data(); }
    double* GetControlPointWeights() { return weights_.empty() ? nullptr : weights_.data(); }

private:
    friend class fbxfile::SceneBuilder;
    ELinkMode linkMode_ = eNormalize;
    std::vector<int> indices_;
    std::vector<double> weights_;
};

class FbxSkin : public FbxDeformer {
    FBX_LAYER_CLASS(FbxSkin)
public:
    EDeformerType GetDeformerType() const override { return eSkin; }
    int GetClusterCount() const;
    FbxCluster* GetCluster(int index) const;
};

class FbxBlendShapeChannel : public FbxSubDeformer {
    FBX_LAYER_CLASS(FbxBlendShapeChannel)
public:
    int GetTargetShapeCount() const;
    FbxShape* GetTargetShape(int index) const;
    FbxProperty DeformPercent() const { return FindProperty("DeformPercent"); }
};

class FbxBlendShape : public FbxDeformer {
    FBX_LAYER_CLASS(FbxBlendShape)
public:
    EDeformerType GetDeformerType() const override { return eBlendShape; }
    int GetBlendShapeChannelCount() const;
    FbxBlendShapeChannel* GetBlendShapeChannel(int index) const;
};

// ---- materials and textures -----------------------------------------------

class FbxSurfaceMaterial : public FbxObject {
    FBX_LAYER_CLASS(FbxSurfaceMaterial)
public:
    static const char* sDiffuse;
};

class FbxTexture : public FbxObject {
    FBX_LAYER_CLASS(FbxTexture)
};

class FbxFileTexture : public FbxTexture {
    FBX_LAYER_CLASS(FbxFileTexture)
public:
    const char* GetFileName() const { return fileName_.c_str(); }
    const char* GetRelativeFileName() const { return relativeFileName_.c_str(); }

private:
    friend class fbxfile::SceneBuilder;
    std::string fileName_, relativeFileName_;
};

class FbxLayeredTexture : public FbxTexture {
    FBX_LAYER_CLASS(FbxLayeredTexture)
};

// ---- nodes ----------------------------------------------------------------

class FbxNode : public FbxObject {
    FBX_LAYER_CLASS(FbxNode)
public:
    enum EPivotSet { eSourcePivot, eDestinationPivot };
    enum EInheritType { eInheritRrSs = 0, eInheritRSrs = 1, eInheritRrs = 2 };

    FbxNodeAttribute* GetNodeAttribute() const { return attribute_; }
    FbxMesh* GetMesh() const { return FbxCast<FbxMesh>(attribute_); }
    int GetChildCount(bool recursive = false) const;
    FbxNode* GetChild(int index) const;
    FbxNode* GetParent() const { return parent_; }
    int GetMaterialCount() const;
    FbxSurfaceMaterial* GetMaterial(int index) const;

    // The node's global matrix at a time: the whole chain of offsets,
    // pivots, pre/post-rotation, rotation order and inherit types of the node
    // and its ancestors, without the geometric transform.
    FbxAMatrix& EvaluateGlobalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivotSet = eSourcePivot,
                                        bool applyTarget = false, bool forceEval = false);
    FbxAMatrix& EvaluateLocalTransform(FbxTime time = FBXSDK_TIME_INFINITE, EPivotSet pivotSet = eSourcePivot,
                                       bool applyTarget = false, bool forceEval = false);
    FbxVector4 GetGeometricTranslation(EPivotSet pivotSet) const;
    FbxVector4 GetGeometricRotation(EPivotSet pivotSet) const;
    FbxVector4 GetGeometricScaling(EPivotSet pivotSet) const;
    EInheritType GetInheritType() const;
    EFbxRotationOrder GetRotationOrder(EPivotSet pivotSet = eSourcePivot) const;

private:
    friend class fbxfile::SceneBuilder;
    friend class FbxScene;
    FbxNodeAttribute* attribute_ = nullptr;
    FbxNode* parent_ = nullptr;
    std::vector<FbxNode*> children_;
    FbxAMatrix result_;
};

// ---- animation ------------------------------------------------------------

struct FbxAnimCurveKey {
    int64_t time = 0;
    float value = 0;
    int32_t flags = 0;
    float rightSlope = 0, nextLeftSlope = 0;
    float rightWeight = 1.0f / 3.0f, nextLeftWeight = 1.0f / 3.0f;
};

class FbxAnimCurve : public FbxObject {
    FBX_LAYER_CLASS(FbxAnimCurve)
public:
    // Interpolation, constant and tangent bits of a key's flags.
    enum : int32_t {
        eInterpolationConstant = 0x2, eInterpolationLinear = 0x4, eInterpolationCubic = 0x8,
        eConstantNext = 0x100, eTangentAuto = 0x100, eTangentTCB = 0x200, eTangentUser = 0x400,
        eTangentGenericBreak = 0x800, eWeightedRight = 0x1000000, eWeightedNextLeft = 0x2000000
    };
    int KeyGetCount() const { return int(keys_.size()); }
    FbxTime KeyGetTime(int index) const;
    float KeyGetValue(int index) const;
    // The value at a time; before the first key the first value, after the
    // last the last; no keys give the default value.
    float Evaluate(FbxTime time, int* lastIndex = nullptr) const;
    double EvaluateDouble(FbxTime time) const;
    double GetDefaultValue() const { return default_; }
    std::vector<FbxAnimCurveKey>& Keys() { return keys_; }
    void SetDefaultValue(double v) { default_ = v; }

private:
    std::vector<FbxAnimCurveKey> keys_;
    double default_ = 0;
};

class FbxAnimCurveNode : public FbxObject {
    FBX_LAYER_CLASS(FbxAnimCurveNode)
public:
    // Channels are the node's "d|..." properties in order.
    unsigned int GetChannelsCount() const;
    FbxAnimCurve* GetCurve(unsigned int channel, unsigned int index = 0) const;
    double GetChannelValue(unsigned int channel, double fallback) const;
};

class FbxAnimLayer : public FbxObject {
    FBX_LAYER_CLASS(FbxAnimLayer)
};

class FbxAnimStack : public FbxObject {
    FBX_LAYER_CLASS(FbxAnimStack)
public:
    FbxTimeSpan GetLocalTimeSpan() const;
    FbxTimeSpan GetReferenceTimeSpan() const;
};

struct FbxTakeInfo {
    FbxString mName, mImportName, mDescription;
    bool mSelect = true;
    FbxTimeSpan mLocalTimeSpan, mReferenceTimeSpan;
};

// ---- scene settings --------------------------------------------------------

class FbxAxisSystem {
public:
    enum EUpVector { eXAxis = 1, eYAxis = 2, eZAxis = 3 };
    enum EFrontVector { eParityEven = 1, eParityOdd = 2 };
    enum ECoordSystem { eRightHanded = 0, eLeftHanded = 1 };
    // Signed: a negative up or front vector points along the negative axis.
    // Numbers outside the enumerations give the default (Y up, odd, right-handed).
    FbxAxisSystem(int upVector = eYAxis, int frontVector = eParityOdd, int coordSystem = eRightHanded);
    FbxAxisSystem(const FbxAxisSystem& o) = default;
    FbxAxisSystem& operator=(const FbxAxisSystem& o) = default;
    virtual ~FbxAxisSystem() = default;
    bool operator==(const FbxAxisSystem& o) const;
    bool operator!=(const FbxAxisSystem& o) const { return !(*this == o); }
    EUpVector GetUpVector(int& sign) const;
    EFrontVector GetFrontVector(int& sign) const;
    ECoordSystem GetCoorSystem() const { return coord_; }
    // Columns: the coordinate (right), up and front axes in scene space.
    void GetMatrix(FbxAMatrix& matrix) const;
    // Rotates every child of the scene's root into this system; control
    // points stay as stored (they are local to their nodes).
    void ConvertScene(FbxScene* scene) const;

private:
    int up_, front_;
    ECoordSystem coord_;
};

class FbxSystemUnit {
public:
    struct ConversionOptions {
        bool mConvertRrsNodes = true, mConvertLimits = true, mConvertClusters = true, mConvertLightIntensity = true,
             mConvertPhotometricLProperties = true, mConvertCameraClipPlanes = true;
    };
    static const ConversionOptions DefaultConversionOptions;
    // Centimetres per unit, times the multiplier.
    explicit FbxSystemUnit(double scaleFactor = 1.0, double multiplier = 1.0) : scale_(scaleFactor), multiplier_(multiplier) {}
    double GetScaleFactor() const { return scale_; }
    double GetMultiplier() const { return multiplier_; }
    // Scales translations, pivots, offsets, control points and translation
    // curves by the scene unit over this unit.
    void ConvertScene(FbxScene* scene, const ConversionOptions& options = DefaultConversionOptions) const;

private:
    double scale_, multiplier_;
};

class FbxGlobalSettings : public FbxObject {
    FBX_LAYER_CLASS(FbxGlobalSettings)
public:
    FbxAxisSystem GetAxisSystem() const;
    void SetAxisSystem(const FbxAxisSystem& axes);
    FbxSystemUnit GetSystemUnit() const;
    void SetSystemUnit(const FbxSystemUnit& unit);
    FbxTime::EMode GetTimeMode() const;
    double GetCustomFrameRate() const;
};

class FbxDocumentInfo : public FbxObject {
    FBX_LAYER_CLASS(FbxDocumentInfo)
public:
    FbxProperty LastSavedUrl() const;
    FbxProperty Original_FileName() const;
};

// ---- scene, manager, importer ---------------------------------------------

class FbxIOSettings;

class FbxManager {
public:
    static FbxManager* Create();
    void Destroy();
    void SetIOSettings(FbxIOSettings* settings) { settings_ = settings; }
    FbxIOSettings* GetIOSettings() const { return settings_; }
    // The newest file version read: 7.7.0.
    static void GetFileFormatVersion(int& major, int& minor, int& revision);
    // "7.7.0" or, full, the layer's name and what it reads.
    static const char* GetVersion(bool full = true);

private:
    FbxManager() = default;
    FbxIOSettings* settings_ = nullptr;
};

// Import options by name. The flags are kept and answered but change nothing:
// every file is read whole.
class FbxIOSettings {
public:
    static FbxIOSettings* Create(FbxManager* manager, const char* name);
    void Destroy();
    void SetBoolProp(const char* name, bool value) { flags_[name ? name : ""] = value; }
    bool GetBoolProp(const char* name, bool fallback) const;

private:
    FbxIOSettings() = default;
    std::map<std::string, bool> flags_;
};

class FbxScene : public FbxObject {
    FBX_LAYER_CLASS(FbxScene)
public:
    static FbxScene* Create(FbxManager* manager, const char* name);
    void Destroy(bool recursive = false) override;
    ~FbxScene() override;

    FbxNode* GetRootNode() const { return root_; }
    FbxGlobalSettings& GetGlobalSettings() const { return *globals_; }
    FbxDocumentInfo* GetSceneInfo() const { return sceneInfo_; }
    void FillAnimStackNameArray(FbxArray<FbxString*>& names) const;
    bool SetCurrentAnimationStack(FbxAnimStack* stack);
    FbxAnimStack* GetCurrentAnimationStack() const { return currentStack_; }
    FbxTakeInfo* GetTakeInfo(const char* name) const;
    int GetNodeCount() const;
    FbxNode* GetNode(int index) const;
    // Every object of the scene, in file order, as its sources.
    FbxProperty RootProperty;

    // Objects in file order (the root node first).
    const std::vector<std::unique_ptr<FbxObject>>& Objects() const { return objects_; }
    // The conversion that ConvertScene of an axis system set up; applied to
    // the global transforms of the root's children.
    const FbxAMatrix& AxisConversion() const { return axisConversion_; }
    void SetAxisConversion(const FbxAMatrix& m) { axisConversion_ = m; }
    const std::vector<FbxTakeInfo>& Takes() const { return takes_; }
    const std::string& CurrentTakeName() const { return currentTake_; }
    // Empties the scene back to a lone root node.
    void Clear();
    // Takes ownership of a new object of the scene.
    template <typename T>
    T* AddObject(std::unique_ptr<T> object) {
        T* raw = object.get();
        Adopt(std::move(object));
        return raw;
    }

private:
    friend class fbxfile::SceneBuilder;
    FbxScene();
    void Adopt(std::unique_ptr<FbxObject> object);
    std::vector<std::unique_ptr<FbxObject>> objects_;
    FbxNode* root_ = nullptr;
    FbxGlobalSettings* globals_ = nullptr;
    FbxDocumentInfo* sceneInfo_ = nullptr;
    FbxAnimStack* currentStack_ = nullptr;
    std::vector<FbxTakeInfo> takes_;
    std::string currentTake_;
    std::unique_ptr<FbxPropertyData> rootProperty_;
    FbxAMatrix axisConversion_;
};

class FbxImporter {
public:
    static FbxImporter* Create(FbxManager* manager, const char* name);
    void Destroy();
    ~FbxImporter();
    void ParseForGlobalSettings(bool) {}
    // Reads and checks the whole file; fails with status 6 for a version we
    // do not read and 7 for a file that is not FBX 7.x or is damaged.
    bool Initialize(const char* path, int fileFormat = -1, FbxIOSettings* settings = nullptr);
    // Same from bytes in memory (tests and the fuzz target).
    bool InitializeFromMemory(const void* data, size_t size);
    // Builds the scene; a failure leaves the scene empty and says why.
    bool Import(FbxScene* scene, bool nonBlocking = false);
    FbxStatus& GetStatus() { return status_; }
    void GetFileVersion(int& major, int& minor, int& revision) const;
    bool IsFBX() const { return file_ != nullptr; }
    int GetAnimStackCount() const { return int(takes_.size()); }
    FbxString GetActiveAnimStackName() const { return FbxString(activeTake_); }
    FbxTakeInfo* GetTakeInfo(int index);
    // The file's time mode (GlobalSettings TimeMode); false when it has none.
    bool GetFrameRate(FbxTime::EMode& mode) const;

private:
    FbxImporter();
    FbxStatus status_;
    std::unique_ptr<fbxfile::FbxFile> file_;
    uint32_t version_ = 0;
    std::vector<FbxTakeInfo> takes_;
    std::string activeTake_;
};

// Errors of the layer go to this logging channel.
int FbxLoggingChannel();

// ---- property value conversion ----------------------------------------------

namespace fbxprop {
template <typename T>
struct Reader {
    static T Read(const FbxProperty& p, const FbxTime& t) { return static_cast<T>(p.EvaluateComponent(0, t)); }
};
template <>
struct Reader<bool> {
    static bool Read(const FbxProperty& p, const FbxTime& t) { return p.EvaluateComponent(0, t) != 0.0; }
};
template <>
struct Reader<FbxDouble3> {
    static FbxDouble3 Read(const FbxProperty& p, const FbxTime& t) {
        return FbxDouble3(p.EvaluateComponent(0, t), p.EvaluateComponent(1, t), p.EvaluateComponent(2, t));
    }
};
template <>
struct Reader<FbxVector4> {
    static FbxVector4 Read(const FbxProperty& p, const FbxTime& t) {
        return FbxVector4(p.EvaluateComponent(0, t), p.EvaluateComponent(1, t), p.EvaluateComponent(2, t), p.EvaluateComponent(3, t));
    }
};
template <>
struct Reader<FbxTime> {
    static FbxTime Read(const FbxProperty& p, const FbxTime& t);
};
template <>
struct Reader<FbxString> {
    static FbxString Read(const FbxProperty& p, const FbxTime&);
};
}  // namespace fbxprop

template <typename T>
T FbxProperty::Get() const {
    return fbxprop::Reader<T>::Read(*this, FBXSDK_TIME_INFINITE);
}

template <typename T>
T FbxProperty::EvaluateValue(const FbxTime& time) const {
    return fbxprop::Reader<T>::Read(*this, time);
}
