// Objects, properties, connections and queries of the FBX interface.
#include "platform/fbx/fbx_sdk.h"

#include "platform/base/logging.h"
#include "platform/fbx/fbx_records.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {
// Records of the class tree, linked to their parents. FbxClassId::Is compares their addresses, so
// a class must have one record and no copies. A parent has to be declared before its children,
// which take its address.
constexpr FbxClassInfo kObject{"FbxObject", nullptr};
constexpr FbxClassInfo kNodeAttribute{"FbxNodeAttribute", &kObject};
constexpr FbxClassInfo kNull{"FbxNull", &kNodeAttribute};
constexpr FbxClassInfo kSkeleton{"FbxSkeleton", &kNodeAttribute};
constexpr FbxClassInfo kGeometryBase{"FbxGeometryBase", &kNodeAttribute};
constexpr FbxClassInfo kGeometry{"FbxGeometry", &kGeometryBase};
constexpr FbxClassInfo kMesh{"FbxMesh", &kGeometry};
// Shapes branch off at FbxGeometryBase, so a query for FbxGeometry finds meshes but no shapes.
constexpr FbxClassInfo kShape{"FbxShape", &kGeometryBase};
constexpr FbxClassInfo kDeformer{"FbxDeformer", &kObject};
constexpr FbxClassInfo kSkin{"FbxSkin", &kDeformer};
constexpr FbxClassInfo kBlendShape{"FbxBlendShape", &kDeformer};
// Sub-deformers do not descend from FbxDeformer, which keeps clusters and blend shape channels out
// of a geometry's deformer counts.
constexpr FbxClassInfo kSubDeformer{"FbxSubDeformer", &kObject};
constexpr FbxClassInfo kCluster{"FbxCluster", &kSubDeformer};
constexpr FbxClassInfo kBlendShapeChannel{"FbxBlendShapeChannel", &kSubDeformer};
constexpr FbxClassInfo kSurfaceMaterial{"FbxSurfaceMaterial", &kObject};
constexpr FbxClassInfo kTexture{"FbxTexture", &kObject};
constexpr FbxClassInfo kFileTexture{"FbxFileTexture", &kTexture};
constexpr FbxClassInfo kLayeredTexture{"FbxLayeredTexture", &kTexture};
constexpr FbxClassInfo kNode{"FbxNode", &kObject};
constexpr FbxClassInfo kAnimCurve{"FbxAnimCurve", &kObject};
constexpr FbxClassInfo kAnimCurveNode{"FbxAnimCurveNode", &kObject};
constexpr FbxClassInfo kAnimLayer{"FbxAnimLayer", &kObject};
constexpr FbxClassInfo kAnimStack{"FbxAnimStack", &kObject};
constexpr FbxClassInfo kGlobalSettings{"FbxGlobalSettings", &kObject};
constexpr FbxClassInfo kDocumentInfo{"FbxDocumentInfo", &kObject};
constexpr FbxClassInfo kScene{"FbxScene", &kObject};

template <typename List>
int CountMatching(const List& list, const FbxCriteria& criteria) {
    int count = 0;
    for (FbxObject* object : list)
        if (criteria.Matches(object)) ++count;
    return count;
}

// index counts matching entries, and the order of the && matters: index drops only when an entry
// matches. With a list of material, node, material and index 1, the first material lowers it to 0,
// the node is skipped and the second material is returned.
template <typename List>
FbxObject* NthMatching(const List& list, const FbxCriteria& criteria, int index) {
    if (index < 0) return nullptr;
    for (FbxObject* object : list)
        if (criteria.Matches(object) && index-- == 0) return object;
    return nullptr;
}
}  // namespace

const FbxClassId FbxObject::ClassId{&kObject};
const FbxClassId FbxNodeAttribute::ClassId{&kNodeAttribute};
const FbxClassId FbxNull::ClassId{&kNull};
const FbxClassId FbxSkeleton::ClassId{&kSkeleton};
const FbxClassId FbxGeometryBase::ClassId{&kGeometryBase};
const FbxClassId FbxGeometry::ClassId{&kGeometry};
const FbxClassId FbxMesh::ClassId{&kMesh};
const FbxClassId FbxShape::ClassId{&kShape};
const FbxClassId FbxDeformer::ClassId{&kDeformer};
const FbxClassId FbxSkin::ClassId{&kSkin};
const FbxClassId FbxBlendShape::ClassId{&kBlendShape};
const FbxClassId FbxSubDeformer::ClassId{&kSubDeformer};
const FbxClassId FbxCluster::ClassId{&kCluster};
const FbxClassId FbxBlendShapeChannel::ClassId{&kBlendShapeChannel};
const FbxClassId FbxSurfaceMaterial::ClassId{&kSurfaceMaterial};
const FbxClassId FbxTexture::ClassId{&kTexture};
const FbxClassId FbxFileTexture::ClassId{&kFileTexture};
const FbxClassId FbxLayeredTexture::ClassId{&kLayeredTexture};
const FbxClassId FbxNode::ClassId{&kNode};
const FbxClassId FbxAnimCurve::ClassId{&kAnimCurve};
const FbxClassId FbxAnimCurveNode::ClassId{&kAnimCurveNode};
const FbxClassId FbxAnimLayer::ClassId{&kAnimLayer};
const FbxClassId FbxAnimStack::ClassId{&kAnimStack};
const FbxClassId FbxGlobalSettings::ClassId{&kGlobalSettings};
const FbxClassId FbxDocumentInfo::ClassId{&kDocumentInfo};
const FbxClassId FbxScene::ClassId{&kScene};

const char* FbxSurfaceMaterial::sDiffuse = "DiffuseColor";

// The channel is registered on the first call; later calls return the stored number.
int FbxLoggingChannel() {
    static int channel = LoggingSystem_RegisterLoggingChannel("FbxSystem");
    return channel;
}

// ---- value types ----

bool FbxString::FindAndReplace(const char* find, const char* replaceBy, size_t start) {
    if (!find || !*find || start > text_.size()) return false;
    size_t at = text_.find(find, start);
    if (at == std::string::npos) return false;
    // Only the first match from start is replaced, and a null replacement deletes it. A caller
    // that repeats the call from 0 until it returns false will not finish if the replacement
    // contains the search text.
    text_.replace(at, std::strlen(find), replaceBy ? replaceBy : "");
    return true;
}

// Gives -1 for null text, a start past the end or no match. Empty text matches at start itself,
// whereas FindAndReplace refuses it.
int FbxString::Find(const char* text, size_t start) const {
    if (!text || start > text_.size()) return -1;
    size_t at = text_.find(text, start);
    return at == std::string::npos ? -1 : int(at);
}

void FbxStatus::SetCode(EStatusCode code, const char* message) {
    code_ = code;
    message_ = message ? message : "";
}

// Climbs from this class to the root, so the test goes one way: FbxMesh is an FbxNodeAttribute by
// way of FbxGeometry and FbxGeometryBase, but not the reverse. An id without a record on either
// side gives false.
bool FbxClassId::Is(const FbxClassId& other) const {
    for (const FbxClassInfo* info = info_; info; info = info->parent)
        if (info == other.info_) return true;
    return false;
}

// Criteria without a valid class id accept any object; null is refused either way.
bool FbxCriteria::Matches(const FbxObject* object) const {
    if (!object) return false;
    return !classId_.IsValid() || object->GetClassId().Is(classId_);
}

// ---- properties ----

FbxString FbxProperty::GetName() const { return FbxString(data_ ? data_->name : std::string()); }
const char* FbxProperty::GetNameAsCStr() const { return data_ ? data_->name.c_str() : ""; }
const char* FbxProperty::GetLabel() const { return data_ ? data_->label.c_str() : ""; }
FbxDataType FbxProperty::GetPropertyDataType() const {
    return data_ ? FbxDataType(data_->type, data_->typeName.c_str()) : FbxDataType();
}
// Flags are kept as characters in one string. With "A+" the property is animatable and animated,
// while eNone is false, since it holds only for an empty string.
bool FbxProperty::GetFlag(FbxPropertyFlags flag) const {
    if (!data_) return false;
    switch (flag) {
    case FbxPropertyFlags::eUserDefined: return data_->flags.find('U') != std::string::npos;
    case FbxPropertyFlags::eAnimatable: return data_->flags.find('A') != std::string::npos;
    case FbxPropertyFlags::eHidden: return data_->flags.find('H') != std::string::npos;
    case FbxPropertyFlags::eAnimated: return data_->flags.find('+') != std::string::npos;
    case FbxPropertyFlags::eNone: return data_->flags.empty();
    }
    return false;
}
bool FbxProperty::HasMinLimit() const { return data_ && data_->hasMin; }
bool FbxProperty::HasMaxLimit() const { return data_ && data_->hasMax; }
double FbxProperty::GetMinLimit() const { return data_ ? data_->minimum : 0.0; }
double FbxProperty::GetMaxLimit() const { return data_ ? data_->maximum : 0.0; }
FbxObject* FbxProperty::GetFbxObject() const { return data_ ? data_->owner : nullptr; }

double FbxProperty::Number(int index) const {
    if (!data_ || index < 0 || size_t(index) >= data_->numbers.size()) return 0.0;
    return data_->numbers[size_t(index)];
}

// A property can be fed by curve nodes of several layers. The right one is the source that also
// lists the layer among its own destinations, so both connections must exist for it to be found.
FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer) const {
    if (!data_ || !layer) return nullptr;
    for (FbxObject* source : data_->sources) {
        FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(source);
        if (!node) continue;
        for (int i = 0; i < node->GetDstObjectCount(); ++i)
            if (node->GetDstObject(i) == layer) return node;
    }
    return nullptr;
}

// Falls back step by step: a curve for the component wins, then the node's stored channel value,
// then the property's static number. Only the first layer of the scene's current stack is
// consulted. With a static 10 and a channel value of 25 but no curve, the result is 25.
double FbxProperty::EvaluateComponent(int component, const FbxTime& time) const {
    double value = Number(component);
    if (!data_ || time == FBXSDK_TIME_INFINITE || !data_->owner) return value;
    FbxScene* scene = data_->owner->GetScene();
    FbxAnimStack* stack = scene ? scene->GetCurrentAnimationStack() : nullptr;
    FbxAnimLayer* layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    // layer is null when the scene, the stack or the layer is missing; GetCurveNode then returns
    // null and the static value is used.
    FbxAnimCurveNode* node = GetCurveNode(layer);
    if (!node) return value;
    FbxAnimCurve* curve = node->GetCurve(unsigned(component));
    if (curve) return curve->EvaluateDouble(time);
    return node->GetChannelValue(unsigned(component), value);
}

int FbxProperty::GetSrcObjectCount() const { return data_ ? int(data_->sources.size()) : 0; }
int FbxProperty::GetSrcObjectCount(const FbxCriteria& criteria) const {
    return data_ ? CountMatching(data_->sources, criteria) : 0;
}
FbxObject* FbxProperty::GetSrcObject(int index) const {
    return data_ && index >= 0 && size_t(index) < data_->sources.size() ? data_->sources[size_t(index)] : nullptr;
}
FbxObject* FbxProperty::GetSrcObject(const FbxCriteria& criteria, int index) const {
    return data_ ? NthMatching(data_->sources, criteria, index) : nullptr;
}
// One-sided, unlike FbxObject::ConnectSrcObject: the object does not record the property as a
// destination. Connecting the same object twice stores it twice.
bool FbxProperty::ConnectSrcObject(FbxObject* object) {
    if (!data_ || !object) return false;
    data_->sources.push_back(object);
    return true;
}

// Goes through EvaluateComponent, so an animated time property follows its curve before the number
// is turned back into an integer. A property without numbers reads as time 0.
FbxTime fbxprop::Reader<FbxTime>::Read(const FbxProperty& p, const FbxTime& t) {
    const FbxPropertyData* data = p.Data();
    if (!data || data->numbers.empty()) return FbxTime(0);
    return FbxTime(fbxfile::ClampToInteger(p.EvaluateComponent(0, t)));
}

FbxString fbxprop::Reader<FbxString>::Read(const FbxProperty& p, const FbxTime&) {
    return FbxString(p.Data() ? p.Data()->text : std::string());
}

// ---- objects ----

FbxObject::~FbxObject() = default;

void FbxObject::SetIdentity(int64_t id, const std::string& name, const std::string& fileClass, const std::string& subType) {
    id_ = id, name_ = name, fileClass_ = fileClass, subType_ = subType;
}

// A linear search for the exact name. The result stays valid while properties are added, because
// the list holds pointers and the data itself does not move.
FbxPropertyData* FbxObject::FindPropertyData(const char* name) const {
    if (!name) return nullptr;
    for (const auto& p : properties_)
        if (p->name == name) return p.get();
    return nullptr;
}

FbxProperty FbxObject::FindProperty(const char* name, bool caseSensitive) const {
    if (!name) return FbxProperty();
    if (caseSensitive) return FbxProperty(FindPropertyData(name));
    for (const auto& p : properties_)
        if (strcasecmp(p->name.c_str(), name) == 0) return FbxProperty(p.get());
    return FbxProperty();
}

FbxProperty FbxObject::GetFirstProperty() const {
    return properties_.empty() ? FbxProperty() : FbxProperty(properties_.front().get());
}

// Finds the given property by address and steps to its neighbour. The last property, an invalid
// one or one of another object gives an invalid result, which ends a walk begun with
// GetFirstProperty.
FbxProperty FbxObject::GetNextProperty(const FbxProperty& property) const {
    for (size_t i = 0; i + 1 < properties_.size(); ++i)
        if (properties_[i].get() == property.Data()) return FbxProperty(properties_[i + 1].get());
    return FbxProperty();
}

// Finds or adds the property. An existing one keeps its numbers, text, flags and sources while its
// type is replaced, so callers set the values they need afterwards.
FbxPropertyData* FbxObject::SetProperty(const std::string& name, const std::string& typeName, EFbxType type) {
    FbxPropertyData* data = FindPropertyData(name.c_str());
    if (!data) {
        properties_.push_back(std::make_unique<FbxPropertyData>());
        data = properties_.back().get();
        data->name = name;
    }
    data->typeName = typeName;
    data->type = type;
    data->owner = this;
    return data;
}

// Reads the stored number and ignores animation. A missing entry gives the caller's fallback,
// where FbxProperty::Number would give 0.
double FbxObject::PropertyNumber(const char* name, int index, double fallback) const {
    FbxPropertyData* data = FindPropertyData(name);
    if (!data || index < 0 || size_t(index) >= data->numbers.size()) return fallback;
    return data->numbers[size_t(index)];
}

FbxVector4 FbxObject::PropertyVector(const char* name, const FbxVector4& fallback) const {
    FbxPropertyData* data = FindPropertyData(name);
    // With fewer than three numbers the whole fallback is returned, never a mix of both. Otherwise
    // w still comes from the fallback.
    if (!data || data->numbers.size() < 3) return fallback;
    return FbxVector4(data->numbers[0], data->numbers[1], data->numbers[2], fallback[3]);
}

int FbxObject::GetSrcObjectCount(const FbxCriteria& criteria) const { return CountMatching(sources_, criteria); }
FbxObject* FbxObject::GetSrcObject(int index) const {
    return index >= 0 && size_t(index) < sources_.size() ? sources_[size_t(index)] : nullptr;
}
FbxObject* FbxObject::GetSrcObject(const FbxCriteria& criteria, int index) const { return NthMatching(sources_, criteria, index); }
int FbxObject::GetDstObjectCount(const FbxCriteria& criteria) const { return CountMatching(destinations_, criteria); }
FbxObject* FbxObject::GetDstObject(int index) const {
    return index >= 0 && size_t(index) < destinations_.size() ? destinations_[size_t(index)] : nullptr;
}
FbxObject* FbxObject::GetDstObject(const FbxCriteria& criteria, int index) const {
    return NthMatching(destinations_, criteria, index);
}
// Records the link at both ends, so that queries from either side agree. An object cannot be its
// own source. A repeated link is not detected and counts twice.
bool FbxObject::ConnectSrcObject(FbxObject* object) {
    if (!object || object == this) return false;
    sources_.push_back(object);
    object->destinations_.push_back(this);
    return true;
}
void FbxObject::Destroy(bool) {}

// ---- attributes, geometry, deformers ----

int FbxNodeAttribute::GetNodeCount() const { return GetDstObjectCount<FbxNode>(); }
// A node takes the attribute as a source, so seen from the attribute its nodes are destinations.
// Several nodes can share one attribute.
FbxNode* FbxNodeAttribute::GetNode(int index) const { return GetDstObject<FbxNode>(index); }

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const {
    return index >= 0 && size_t(index) < controlPoints_.size() ? controlPoints_[size_t(index)] : FbxVector4();
}

FbxDataType FbxLayerElementUserData::GetDataType(int index) const {
    if (index < 0 || size_t(index) >= arrays_.size()) return FbxDataType();
    EFbxType type = arrays_[size_t(index)].array.GetDataType();
    return FbxDataType(type, type == eFbxInt ? "Int" : type == eFbxBool ? "Bool" : type == eFbxFloat ? "Float" : "Double");
}
const char* FbxLayerElementUserData::GetDataName(int index) const {
    return index >= 0 && size_t(index) < arrays_.size() ? arrays_[size_t(index)].name.c_str() : "";
}
FbxLayerElementArray* FbxLayerElementUserData::GetDirectArrayVoid(int index, bool* status) {
    bool ok = index >= 0 && size_t(index) < arrays_.size();
    if (status) *status = ok;
    return ok ? &arrays_[size_t(index)].array : nullptr;
}
// Hands out the storage itself and never converts. Int and bool arrays lie in ints_ and must be
// asked for as eFbxInt; others lie in reals_ and must be asked for as eFbxDouble. A request for
// any other type gives null, even if the array was declared with it.
const void* FbxLayerElementArray::GetLocked(EFbxType asType) const {
    bool intStored = type_ == eFbxInt || type_ == eFbxBool;
    if (asType == eFbxInt) return intStored ? static_cast<const void*>(ints_.data()) : nullptr;
    if (asType == eFbxDouble) return intStored ? nullptr : static_cast<const void*>(reals_.data());
    return nullptr;
}

int FbxGeometry::GetDeformerCount() const { return GetSrcObjectCount<FbxDeformer>(); }
int FbxGeometry::GetDeformerCount(FbxDeformer::EDeformerType type) const {
    int count = 0;
    for (int i = 0; i < GetSrcObjectCount(); ++i) {
        FbxDeformer* d = FbxCast<FbxDeformer>(GetSrcObject(i));
        if (d && d->GetDeformerType() == type) ++count;
    }
    return count;
}
FbxDeformer* FbxGeometry::GetDeformer(int index, FbxDeformer::EDeformerType type, FbxStatus* status) const {
    for (int i = 0; i < GetSrcObjectCount(); ++i) {
        FbxDeformer* d = FbxCast<FbxDeformer>(GetSrcObject(i));
        // index counts deformers of the requested type only. With a skin followed by a blend
        // shape, index 0 for eBlendShape is the object that the overload without a type returns
        // for index 1.
        if (d && d->GetDeformerType() == type && index-- == 0) {
            if (status) status->Clear();
            return d;
        }
    }
    if (status) status->SetCode(FbxStatus::eIndexOutOfRange, "deformer index out of range");
    return nullptr;
}
FbxDeformer* FbxGeometry::GetDeformer(int index) const { return GetSrcObject<FbxDeformer>(index); }

// Looks for the curve that animates a channel's DeformPercent on the given layer. With create set
// it builds the missing links of the chain: property, curve node, curve. Without create nothing is
// changed and a missing link gives null. A bad index or a null layer gives null in both cases.
FbxAnimCurve* FbxGeometry::GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create) {
    // The static_cast relies on a deformer that reports eBlendShape being an FbxBlendShape; null
    // passes through it unchanged.
    FbxBlendShape* blendShape = static_cast<FbxBlendShape*>(GetDeformer(blendShapeIndex, FbxDeformer::eBlendShape));
    FbxBlendShapeChannel* channel = blendShape ? blendShape->GetBlendShapeChannel(channelIndex) : nullptr;
    if (!channel || !layer) return nullptr;
    FbxProperty percent = channel->DeformPercent();
    if (!percent.IsValid()) {
        if (!create) return nullptr;
        FbxPropertyData* data = channel->SetProperty("DeformPercent", "Number", eFbxDouble);
        data->numbers = {0.0};
        data->flags = "A";
        percent = FbxProperty(data);
    }
    FbxAnimCurveNode* node = percent.GetCurveNode(layer);
    if (node) {
        if (FbxAnimCurve* curve = node->GetCurve(0)) return curve;
    }
    FbxScene* scene = GetScene();
    // From here on objects are made, and the scene has to take ownership of them.
    if (!create || !scene) return nullptr;
    if (!node) {
        auto made = std::make_unique<FbxAnimCurveNode>();
        made->SetIdentity(0, "DeformPercent", "AnimationCurveNode", "");
        node = scene->AddObject(std::move(made));
        FbxPropertyData* d = node->SetProperty("d|DeformPercent", "Number", eFbxDouble);
        // The channel starts from the property's value, read before the node is connected to that
        // property.
        d->numbers = {percent.Get<double>()};
        // GetCurveNode needs both links. If one were left out, the next call would miss this node
        // and make another.
        layer->ConnectSrcObject(node);
        percent.ConnectSrcObject(node);
    }
    auto madeCurve = std::make_unique<FbxAnimCurve>();
    madeCurve->SetIdentity(0, "", "AnimationCurve", "");
    madeCurve->SetDefaultValue(node->GetChannelValue(0, 0.0));
    FbxAnimCurve* curve = scene->AddObject(std::move(madeCurve));
    // The curve drives the node's first channel, made when the file gave none.
    FbxPropertyData* channelData = nullptr;
    // Picks the same first "d|" property that GetCurve(0) searches, so a later call finds the new
    // curve again.
    for (auto& p : node->Properties())
        if (p->name.rfind("d|", 0) == 0) { channelData = p.get(); break; }
    if (!channelData) {
        channelData = node->SetProperty("d|DeformPercent", "Number", eFbxDouble);
        channelData->numbers = {curve->GetDefaultValue()};
    }
    // GetCurve reads the property link; the object link lets the curve and its node be reached
    // from each other.
    FbxProperty(channelData).ConnectSrcObject(curve);
    node->ConnectSrcObject(curve);
    return curve;
}

// polygonStarts_ holds the offset of a polygon's first corner. A polygon ends where the next
// begins or, for the last one, at the end of polygonVertices_. With starts 0 and 4 and seven
// entries the sizes are 4 and 3. The starts must not decrease; a bad index gives -1.
int FbxMesh::GetPolygonSize(int polygon) const {
    if (polygon < 0 || size_t(polygon) >= polygonStarts_.size()) return -1;
    size_t end = size_t(polygon) + 1 < polygonStarts_.size() ? size_t(polygonStarts_[size_t(polygon) + 1]) : polygonVertices_.size();
    return int(end - size_t(polygonStarts_[size_t(polygon)]));
}
int FbxMesh::GetPolygonVertex(int polygon, int corner) const {
    int size = GetPolygonSize(polygon);
    if (size < 0 || corner < 0 || corner >= size) return -1;
    return polygonVertices_[size_t(polygonStarts_[size_t(polygon)] + corner)];
}
// Offset of the polygon's first corner in polygonVertices_; with starts 0 and 4, polygon 1 gives
// 4.
int FbxMesh::GetPolygonVertexIndex(int polygon) const {
    return polygon >= 0 && size_t(polygon) < polygonStarts_.size() ? polygonStarts_[size_t(polygon)] : -1;
}

FbxNode* FbxCluster::GetLink() const { return GetSrcObject<FbxNode>(0); }
int FbxSkin::GetClusterCount() const { return GetSrcObjectCount<FbxCluster>(); }
// The index counts only sources of the wanted class, in the order they were connected. The blend
// shape and channel getters below work the same way.
FbxCluster* FbxSkin::GetCluster(int index) const { return GetSrcObject<FbxCluster>(index); }
int FbxBlendShape::GetBlendShapeChannelCount() const { return GetSrcObjectCount<FbxBlendShapeChannel>(); }
FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index) const { return GetSrcObject<FbxBlendShapeChannel>(index); }
int FbxBlendShapeChannel::GetTargetShapeCount() const { return GetSrcObjectCount<FbxShape>(); }
FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const { return GetSrcObject<FbxShape>(index); }

// ---- nodes ----

int FbxNode::GetChildCount(bool recursive) const {
    if (!recursive) return int(children_.size());
    int count = 0;
    // An explicit stack replaces recursion, so a deep hierarchy does not use up the call stack.
    // The starting node is not counted: two children, one of them with three of its own, give 5.
    // The hierarchy must be free of cycles, or the loop would not end.
    std::vector<const FbxNode*> stack{this};
    while (!stack.empty()) {
        const FbxNode* node = stack.back();
        stack.pop_back();
        for (FbxNode* child : node->children_) {
            ++count;
            stack.push_back(child);
        }
    }
    return count;
}
FbxNode* FbxNode::GetChild(int index) const {
    return index >= 0 && size_t(index) < children_.size() ? children_[size_t(index)] : nullptr;
}
int FbxNode::GetMaterialCount() const { return GetSrcObjectCount<FbxSurfaceMaterial>(); }
FbxSurfaceMaterial* FbxNode::GetMaterial(int index) const { return GetSrcObject<FbxSurfaceMaterial>(index); }
// The pivot set is ignored. A missing property means no offset, and 1 for the scaling, where 0
// would collapse the geometry.
FbxVector4 FbxNode::GetGeometricTranslation(EPivotSet) const { return PropertyVector("GeometricTranslation", FbxVector4(0, 0, 0)); }
FbxVector4 FbxNode::GetGeometricRotation(EPivotSet) const { return PropertyVector("GeometricRotation", FbxVector4(0, 0, 0)); }
FbxVector4 FbxNode::GetGeometricScaling(EPivotSet) const { return PropertyVector("GeometricScaling", FbxVector4(1, 1, 1)); }
FbxNode::EInheritType FbxNode::GetInheritType() const {
    // A missing property counts as 1, and values other than 0 and 2 give eInheritRSrs.
    double v = PropertyNumber("InheritType", 0, 1.0);
    if (v == 0.0) return eInheritRrSs;
    if (v == 2.0) return eInheritRrs;
    return eInheritRSrs;
}
EFbxRotationOrder FbxNode::GetRotationOrder(EPivotSet) const {
    double v = PropertyNumber("RotationOrder", 0, 0.0);
    // The range is checked before the cast and matches the enum, from 0 for eEulerXYZ to 6 for
    // eSphericXYZ. A fraction is cut off, so 2.7 gives eEulerYZX. NaN fails the test and falls
    // back to XYZ.
    if (v >= 0.0 && v <= 6.0) return EFbxRotationOrder(int(v));
    return eEulerXYZ;
}

// ---- animation objects ----

FbxTime FbxAnimCurve::KeyGetTime(int index) const {
    // A bad index reads as time 0, just like a key at time 0, so callers should keep the index
    // within the key count.
    return index >= 0 && size_t(index) < keys_.size() ? FbxTime(keys_[size_t(index)].time) : FbxTime(0);
}
float FbxAnimCurve::KeyGetValue(int index) const {
    return index >= 0 && size_t(index) < keys_.size() ? keys_[size_t(index)].value : 0.0f;
}

// A channel is a property whose name begins with "d|"; other properties of the node are passed
// over. rfind with position 0 tests the beginning alone.
unsigned int FbxAnimCurveNode::GetChannelsCount() const {
    unsigned count = 0;
    for (const auto& p : Properties())
        if (p->name.rfind("d|", 0) == 0) ++count;
    return count;
}
FbxAnimCurve* FbxAnimCurveNode::GetCurve(unsigned int channel, unsigned int index) const {
    for (const auto& p : Properties()) {
        if (p->name.rfind("d|", 0) != 0) continue;
        // channel is counted down over channel properties only. With d|X, d|Y and d|Z, channel 1
        // passes d|X and stops at d|Y. The unsigned value wraps when it is lowered from 0, but the
        // function returns right after.
        if (channel-- != 0) continue;
        return FbxProperty(p.get()).GetSrcObject<FbxAnimCurve>(int(index));
    }
    return nullptr;
}
// Numbers the channels as GetCurve does, so one index serves both. The fallback covers a missing
// channel as well as one without numbers.
double FbxAnimCurveNode::GetChannelValue(unsigned int channel, double fallback) const {
    for (const auto& p : Properties()) {
        if (p->name.rfind("d|", 0) != 0) continue;
        if (channel-- != 0) continue;
        return p->numbers.empty() ? fallback : p->numbers[0];
    }
    return fallback;
}

// A missing bound reads as 0, so a stack without these properties has the span 0 to 0. The
// reference span below is read from its own properties and does not fall back on this one.
FbxTimeSpan FbxAnimStack::GetLocalTimeSpan() const {
    return FbxTimeSpan(FbxTime(fbxfile::ClampToInteger(PropertyNumber("LocalStart", 0, 0))),
                       FbxTime(fbxfile::ClampToInteger(PropertyNumber("LocalStop", 0, 0))));
}
FbxTimeSpan FbxAnimStack::GetReferenceTimeSpan() const {
    return FbxTimeSpan(FbxTime(fbxfile::ClampToInteger(PropertyNumber("ReferenceStart", 0, 0))),
                       FbxTime(fbxfile::ClampToInteger(PropertyNumber("ReferenceStop", 0, 0))));
}

// ---- document info ----

FbxProperty FbxDocumentInfo::LastSavedUrl() const { return FindProperty("LastSavedUrl"); }
// If the property is absent the result is an invalid FbxProperty, whose getters return empty
// values.
FbxProperty FbxDocumentInfo::Original_FileName() const { return FindProperty("Original_FileName"); }
