/*
 * Turns a parsed record tree into a linked scene. Build first collects property templates, the
 * global settings and the document info, then creates one object per usable record under Objects
 * and files it by id in byId_, which the connection pass uses to resolve both ends of a link.
 * Links between two nodes are parked in parentLinks_ and become the node tree only after the other
 * links exist, and checks that need both ends of a link run last. The steps share scene_, byId_,
 * templates_ and error_, so their order matters. A false result from the object, connection,
 * hierarchy or check step stops the build and empties the scene.
 */
#include "platform/fbx/fbx_scene_builder.h"

#include "platform/base/logging.h"
#include "platform/fbx/fbx_records.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace fbxfile {
namespace {

// Exact, case-sensitive lookup of the type text of a property record. Unknown text gives
// eFbxUndefined, which ReadProperties turns into eFbxString if the record turns out to hold text.
EFbxType TypeOfProperty(const std::string& t) {
    static const struct { const char* name; EFbxType type; } table[] = {
        {"bool", eFbxBool}, {"Bool", eFbxBool}, {"int", eFbxInt}, {"Integer", eFbxInt}, {"enum", eFbxEnum},
        {"double", eFbxDouble}, {"Number", eFbxDouble}, {"float", eFbxFloat}, {"Float", eFbxFloat},
        {"Visibility", eFbxDouble}, {"Visibility Inheritance", eFbxBool}, {"Vector3D", eFbxDouble3},
        {"Vector", eFbxDouble3}, {"Color", eFbxDouble3}, {"ColorRGB", eFbxDouble3}, {"Lcl Translation", eFbxDouble3},
        {"Lcl Rotation", eFbxDouble3}, {"Lcl Scaling", eFbxDouble3}, {"ColorAndAlpha", eFbxDouble4},
        {"Vector4D", eFbxDouble4}, {"KString", eFbxString}, {"Url", eFbxString}, {"XRefUrl", eFbxString},
        {"DateTime", eFbxDateTime}, {"KTime", eFbxTime}, {"ULongLong", eFbxULongLong}, {"LongLong", eFbxLongLong},
        {"Short", eFbxShort}, {"object", eFbxReference}, {"Reference", eFbxReference}, {"Blob", eFbxBlob},
        {"Double2", eFbxDouble2}, {"Vector2D", eFbxDouble2}, {"Matrix Transformation", eFbxDouble4x4},
    };
    for (const auto& row : table)
        if (t == row.name) return row.type;
    return eFbxUndefined;
}

// Decides which properties may carry limits behind their value. Vectors must stay out: the second
// and third numbers of a Double3 are its y and z, and reading them as limits would cut the value
// down to x.
bool IsScalarNumber(EFbxType t) {
    return t == eFbxDouble || t == eFbxFloat || t == eFbxInt || t == eFbxBool || t == eFbxEnum || t == eFbxShort ||
           t == eFbxLongLong || t == eFbxULongLong;
}

// Null covers both a value that is absent and one that is not text, so one test is enough for
// callers. The pointer aims into the record and lives only as long as it does.
const std::string* TextAt(const FbxRecord& record, size_t index) {
    if (index >= record.values.size() || !record.values[index].IsText()) return nullptr;
    return &record.values[index].text;
}

// A child that is missing and one whose first value is not an array both give null. The readers
// count null as an array of size 0, so the length checks that follow handle both cases.
const FbxRecordValue* ArrayOf(const FbxRecord& record, const char* child) {
    const FbxRecordValue* value = record.FindValue(child);
    return value && value->IsArray() ? value : nullptr;
}

std::string TextOf(const FbxRecord& record, const char* child) {
    const FbxRecordValue* value = record.FindValue(child);
    return value && value->IsText() ? value->text : std::string();
}

// Unknown or empty text becomes eNone, for which ReadMesh requires no particular number of
// entries.
FbxLayerElement::EMappingMode MappingFromText(const std::string& t) {
    if (t == "ByVertice" || t == "ByVertex" || t == "ByControlPoint") return FbxLayerElement::eByControlPoint;
    if (t == "ByPolygonVertex") return FbxLayerElement::eByPolygonVertex;
    if (t == "ByPolygon") return FbxLayerElement::eByPolygon;
    if (t == "ByEdge") return FbxLayerElement::eByEdge;
    if (t == "AllSame") return FbxLayerElement::eAllSame;
    return FbxLayerElement::eNone;
}

// Anything but the two index modes, including empty text, counts as direct, so the layer's values
// themselves must then cover the mapping.
FbxLayerElement::EReferenceMode ReferenceFromText(const std::string& t) {
    if (t == "IndexToDirect") return FbxLayerElement::eIndexToDirect;
    if (t == "Index") return FbxLayerElement::eIndex;
    return FbxLayerElement::eDirect;
}

// Guards narrowing casts from the 64-bit integers of the record tree to int.
bool InIntRange(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

// Takes the object's name out of a text that also holds its class. The two forms put them in
// opposite order: in the zero-one form the name comes first, in the "::" form it comes last, so
// "Model::Cube" gives "Cube". Text without either separator is returned whole.
std::string ObjectNameFromFile(const std::string& text) {
    // The explicit length 2 is needed because a string built from the literal alone would end at
    // its zero byte and be empty. This form is tried first so that a "::" inside such a name stays
    // part of the name.
    size_t separator = text.find(std::string("\x00\x01", 2));
    if (separator != std::string::npos) return text.substr(0, separator);
    size_t colons = text.find("::");
    if (colons != std::string::npos) return text.substr(colons + 2);
    return text;
}

// Keeps the first reason only, so a later failure cannot hide the cause. The constant false lets
// callers write "return Fail(...)".
bool SceneBuilder::Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
    return false;
}

// Runs once per builder: byId_, templates_ and parentLinks_ are only added to, and a second run
// would meet its own ids as duplicates. On failure the scene is left empty and error holds the
// first reason; on success error is not touched.
bool SceneBuilder::Build(std::string& error) {
    scene_.Clear();
    error_.clear();
    // Connections name the root by id 0, so it is entered like any other object. This has to
    // follow Clear so that the pointer belongs to the scene being filled.
    byId_[0] = scene_.root_;
    ReadTemplates();
    ReadGlobals();
    ReadSceneInfo();
    // The short circuit matters: connections look up objects by id, the hierarchy uses the parent
    // links the connections collected, and the last checks follow links from meshes to materials,
    // skins and shapes.
    bool ok = ReadObjects() && ReadConnections() && LinkHierarchy() && CheckAfterLinks();
    if (!ok) {
        scene_.Clear();
        error = error_;
        return false;
    }
    ReadTakes(file_, scene_.takes_, scene_.currentTake_);
    // The first animation stack among the scene's objects becomes the current one, whatever take
    // name the file calls current. Without a stack it stays null.
    scene_.currentStack_ = nullptr;
    for (const auto& object : scene_.objects_)
        if (FbxAnimStack* stack = FbxCast<FbxAnimStack>(object.get())) {
            scene_.currentStack_ = stack;
            break;
        }
    scene_.RootProperty = FbxProperty(scene_.rootProperty_.get());
    // The scene lists every object as a source (without a link back, so that
    // the objects' own destination queries see only the file's links).
    for (const auto& object : scene_.objects_) {
        scene_.rootProperty_->sources.push_back(object.get());
        scene_.sources_.push_back(object.get());
    }
    return true;
}

// Stores pointers into file_ rather than copies, so the record tree must stay alive and unchanged
// while objects are read. It has to run before ReadObjects, which applies the template of each
// record's class.
void SceneBuilder::ReadTemplates() {
    const FbxRecord* definitions = file_.root.Find("Definitions");
    if (!definitions) return;
    for (const FbxRecord& type : definitions->children) {
        if (type.name != "ObjectType" || !TextAt(type, 0)) continue;
        const FbxRecord* tmpl = type.Find("PropertyTemplate");
        const FbxRecord* props = tmpl ? tmpl->Find("Properties70") : nullptr;
        if (props) templates_.emplace(*TextAt(type, 0), props);
    }
}

// Used for templates and for an object's own properties alike. A record is laid out as name, type,
// label, flags and then the values, which is why fewer than four entries are skipped and values
// start at index 4. A record with exactly four is a property without a value.
void SceneBuilder::ReadProperties(const FbxRecord& properties70, FbxObject& object) {
    for (const FbxRecord& p : properties70.children) {
        if (p.name != "P" || p.values.size() < 4) continue;
        const std::string* name = TextAt(p, 0);
        const std::string* typeName = TextAt(p, 1);
        if (!name || !typeName) continue;
        EFbxType type = TypeOfProperty(*typeName);
        FbxPropertyData* data = object.SetProperty(*name, *typeName, type);
        data->label = TextAt(p, 2) ? *TextAt(p, 2) : std::string();
        data->flags = TextAt(p, 3) ? *TextAt(p, 3) : std::string();
        // The object may already hold this property from its template. Emptying the old values and
        // limits makes the new record replace them instead of adding to them.
        data->numbers.clear();
        data->text.clear();
        data->hasMin = data->hasMax = false;
        bool textSeen = false;
        for (size_t i = 4; i < p.values.size(); ++i) {
            const FbxRecordValue& v = p.values[i];
            if (v.IsText()) {
                // Only the first text is kept, while numbers all go into the list in file order.
                if (!textSeen) data->text = v.text, textSeen = true;
            } else if (v.IsNumber()) {
                data->numbers.push_back(v.AsReal());
            }
        }
        if (data->type == eFbxUndefined && textSeen) data->type = eFbxString;
        // User scalars may carry their limits after the value.
        if (data->flags.find('U') != std::string::npos && IsScalarNumber(type) && data->numbers.size() >= 3) {
            data->hasMin = data->hasMax = true;
            data->minimum = data->numbers[1];
            data->maximum = data->numbers[2];
            data->numbers.resize(1);
        }
    }
}

void SceneBuilder::ReadGlobals() {
    if (const FbxRecord* globals = file_.root.Find("GlobalSettings"))
        if (const FbxRecord* props = globals->Find("Properties70")) ReadProperties(*props, *scene_.globals_);
}

// The document info is optional. Its object gets id 0 and is not entered in byId_, so no
// connection can reach it; scene_.sceneInfo_ is the way to it.
void SceneBuilder::ReadSceneInfo() {
    const FbxRecord* header = file_.root.Find("FBXHeaderExtension");
    const FbxRecord* info = header ? header->Find("SceneInfo") : nullptr;
    if (!info) return;
    auto object = std::make_unique<FbxDocumentInfo>();
    object->SetIdentity(0, TextAt(*info, 0) ? ObjectNameFromFile(*TextAt(*info, 0)) : "SceneInfo", "SceneInfo",
                        TextAt(*info, 1) ? *TextAt(*info, 1) : "");
    if (const FbxRecord* props = info->Find("Properties70")) ReadProperties(*props, *object);
    // The file's names for the two texts the importer asks for.
    static const char* const aliases[][2] = {{"DocumentUrl", "LastSavedUrl"}, {"Original|FileName", "Original_FileName"}};
    // A property is copied to its second name only if the file does not already give that name, so
    // a value stated by the file wins.
    for (const auto& alias : aliases) {
        FbxPropertyData* from = object->FindPropertyData(alias[0]);
        if (from && !object->FindPropertyData(alias[1])) {
            FbxPropertyData* to = object->SetProperty(alias[1], from->typeName, eFbxString);
            to->text = from->text;
            to->label = from->label;
            to->flags = from->flags;
        }
    }
    scene_.sceneInfo_ = scene_.AddObject(std::move(object));
}

// A file without an Objects record gives a scene with no objects of its own, not an error.
bool SceneBuilder::ReadObjects() {
    const FbxRecord* objects = file_.root.Find("Objects");
    if (!objects) return true;
    for (const FbxRecord& record : objects->children)
        if (!ReadObject(record)) return false;
    return true;
}

// Creates the object that fits the record's class and subtype, fills it, and hands it to the
// scene. The data readers run before the object is added, so a record that fails never enters the
// scene.
bool SceneBuilder::ReadObject(const FbxRecord& record) {
    // A record that does not start with a number and a text has no usable id and name. It is
    // skipped and the build goes on.
    if (record.values.size() < 2 || !record.values[0].IsNumber() || !record.values[1].IsText()) return true;
    int64_t id = record.values[0].AsInteger();
    std::string name = ObjectNameFromFile(record.values[1].text);
    std::string subType = TextAt(record, 2) ? *TextAt(record, 2) : std::string();
    const std::string& cls = record.name;
    // Id 0 already stands for the root in byId_; accepting it here would redirect every link meant
    // for the root to this object.
    if (id == 0) return Fail("object " + name + " uses the root's id 0");
    // With two objects under one id a connection would be ambiguous, so the whole file is refused
    // instead of one object being picked.
    if (byId_.count(id)) return Fail("object id " + std::to_string(id) + " used twice");

    std::unique_ptr<FbxObject> object;
    if (cls == "Model") {
        object = std::make_unique<FbxNode>();
    } else if (cls == "Geometry" && subType == "Mesh") {
        auto mesh = std::make_unique<FbxMesh>();
        mesh->attributeType_ = FbxNodeAttribute::eMesh;
        mesh->typeName_ = "Mesh";
        if (!ReadMesh(record, *mesh)) return false;
        object = std::move(mesh);
    } else if (cls == "Geometry" && subType == "Shape") {
        auto shape = std::make_unique<FbxShape>();
        shape->attributeType_ = FbxNodeAttribute::eShape;
        shape->typeName_ = "Shape";
        if (!ReadShape(record, *shape)) return false;
        object = std::move(shape);
    } else if (cls == "NodeAttribute") {
        std::unique_ptr<FbxNodeAttribute> attribute;
        FbxNodeAttribute::EType type = FbxNodeAttribute::eUnknown;
        // The four skeleton subtypes share one class; the text kept in typeName_ below still tells
        // them apart.
        if (subType == "Null") attribute = std::make_unique<FbxNull>(), type = FbxNodeAttribute::eNull;
        else if (subType == "LimbNode" || subType == "Limb" || subType == "Root" || subType == "Effector")
            attribute = std::make_unique<FbxSkeleton>(), type = FbxNodeAttribute::eSkeleton;
        else {
            // Cameras, lights, markers and switchers get the plain attribute class, so only their
            // type value and properties are kept. Other subtypes stay eUnknown.
            attribute = std::make_unique<FbxNodeAttribute>();
            if (subType == "Camera") type = FbxNodeAttribute::eCamera;
            else if (subType == "Light") type = FbxNodeAttribute::eLight;
            else if (subType == "Marker") type = FbxNodeAttribute::eMarker;
            else if (subType == "CameraSwitcher") type = FbxNodeAttribute::eCameraSwitcher;
        }
        attribute->attributeType_ = type;
        attribute->typeName_ = subType;
        object = std::move(attribute);
    } else if (cls == "Deformer" && subType == "Skin") {
        object = std::make_unique<FbxSkin>();
    } else if (cls == "Deformer" && subType == "BlendShape") {
        object = std::make_unique<FbxBlendShape>();
    } else if (cls == "Deformer" && subType == "Cluster") {
        auto cluster = std::make_unique<FbxCluster>();
        if (!ReadCluster(record, *cluster)) return false;
        object = std::move(cluster);
    } else if (cls == "Deformer" && subType == "BlendShapeChannel") {
        object = std::make_unique<FbxBlendShapeChannel>();
    } else if (cls == "Material") {
        object = std::make_unique<FbxSurfaceMaterial>();
    } else if (cls == "Texture") {
        auto texture = std::make_unique<FbxFileTexture>();
        texture->fileName_ = TextOf(record, "FileName");
        texture->relativeFileName_ = TextOf(record, "RelativeFilename");
        object = std::move(texture);
    } else if (cls == "LayeredTexture") {
        object = std::make_unique<FbxLayeredTexture>();
    } else if (cls == "AnimationStack") {
        object = std::make_unique<FbxAnimStack>();
    } else if (cls == "AnimationLayer") {
        object = std::make_unique<FbxAnimLayer>();
    } else if (cls == "AnimationCurveNode") {
        object = std::make_unique<FbxAnimCurveNode>();
    } else if (cls == "AnimationCurve") {
        auto curve = std::make_unique<FbxAnimCurve>();
        if (!ReadCurve(record, *curve)) return false;
        object = std::move(curve);
    } else {
        // Classes with no type of their own here still become plain objects. Their ids therefore
        // resolve in ReadConnections and links through them are kept.
        object = std::make_unique<FbxObject>();
    }
    object->SetIdentity(id, name, cls, subType);
    // The template goes first and the object's own properties second, because the later call
    // overwrites values of the same name. In the other order the defaults would replace what the
    // object states.
    auto tmpl = templates_.find(cls);
    if (tmpl != templates_.end()) ReadProperties(*tmpl->second, *object);
    if (const FbxRecord* props = record.Find("Properties70")) ReadProperties(*props, *object);
    // Used only when neither the template nor the object's properties gave the value. It is then
    // taken from a direct child record of the same name, or is 0 if that is absent or not a
    // number.
    if (cls == "Deformer" && subType == "BlendShapeChannel" && !object->FindPropertyData("DeformPercent")) {
        FbxPropertyData* d = object->SetProperty("DeformPercent", "Number", eFbxDouble);
        d->flags = "A";
        const FbxRecordValue* v = record.FindValue("DeformPercent");
        d->numbers = {v && v->IsNumber() ? v->AsReal() : 0.0};
    }
    if (cls == "Model") {
        // Every node has its local transform, so curves can drive it even
        // when the file leaves the static value out.
        static const struct { const char* name; double value; } transforms[] = {
            {"Lcl Translation", 0.0}, {"Lcl Rotation", 0.0}, {"Lcl Scaling", 1.0}};
        for (const auto& t : transforms) {
            // A transform set by the template or by the object itself is left alone. Scaling falls
            // back to 1, since 0 would collapse the node and everything under it.
            if (object->FindPropertyData(t.name)) continue;
            FbxPropertyData* d = object->SetProperty(t.name, t.name, eFbxDouble3);
            d->flags = "A";
            d->numbers = {t.value, t.value, t.value};
        }
    }
    // Ownership moves to the scene here. byId_ keeps a plain pointer, which stays valid as long as
    // the scene keeps the object.
    FbxObject* raw = scene_.AddObject(std::move(object));
    byId_[id] = raw;
    return true;
}

// Reads points, then polygons, then layers. The order is fixed by the checks: polygon indices are
// tested against the point count, and layer lengths against the point, corner and polygon counts.
bool SceneBuilder::ReadMesh(const FbxRecord& record, FbxMesh& mesh) {
    if (const FbxRecordValue* vertices = ArrayOf(record, "Vertices")) {
        size_t n = vertices->ArraySize();
        if (n % 3 != 0) return Fail("mesh vertices not a multiple of 3");
        // Point indices are stored as int, so a larger count could not be addressed.
        if (n / 3 > size_t(INT32_MAX)) return Fail("too many mesh vertices");
        mesh.ControlPoints().resize(n / 3);
        for (size_t i = 0; i < n / 3; ++i)
            mesh.ControlPoints()[i] = FbxVector4(vertices->RealAt(3 * i), vertices->RealAt(3 * i + 1), vertices->RealAt(3 * i + 2), 1.0);
    }
    int64_t points = int64_t(mesh.ControlPoints().size());
    if (const FbxRecordValue* polygons = ArrayOf(record, "PolygonVertexIndex")) {
        size_t n = polygons->ArraySize();
        if (n > size_t(INT32_MAX)) return Fail("too many polygon vertices");
        mesh.polygonVertices_.resize(n);
        mesh.polygonStarts_.reserve(n / 3 + 1);
        // Tells whether a polygon has begun and not yet met its closing index. The next index
        // after a close starts a new polygon.
        bool open = false;
        for (size_t i = 0; i < n; ++i) {
            int64_t v = polygons->IntegerAt(i);
            // The last corner of a polygon is stored as the bitwise complement of its index, which
            // makes it negative even for point 0. Example: 0, 1, 2, -4, 4, 5, -7 gives the corners
            // 0 1 2 3 4 5 6 and the polygon starts 0 and 4, because ~(-4) is 3 and ~(-7) is 6.
            bool last = v < 0;
            if (last) v = ~v;
            // Tested after the complement is undone, so closing corners are checked as well. A
            // mesh without points fails on its first corner.
            if (v >= points) return Fail("polygon vertex index " + std::to_string(v) + " outside the mesh's points");
            if (!open) mesh.polygonStarts_.push_back(int(i));
            open = !last;
            mesh.polygonVertices_[i] = int(v);
        }
        if (open) return Fail("last polygon not closed");
    }
    int64_t polygonCount = int64_t(mesh.polygonStarts_.size());
    int64_t cornerCount = int64_t(mesh.polygonVertices_.size());

    // The number of entries a layer needs under a mapping. A closed cube with 8 points and 6 quads
    // needs 8 by control point, 24 by polygon vertex, 6 by polygon and 1 for all the same. The
    // remaining modes, by edge among them, need 0, so their length is not tested.
    auto required = [&](FbxLayerElement::EMappingMode m) -> int64_t {
        switch (m) {
        case FbxLayerElement::eByControlPoint: return points;
        case FbxLayerElement::eByPolygonVertex: return cornerCount;
        case FbxLayerElement::eByPolygon: return polygonCount;
        case FbxLayerElement::eAllSame: return 1;
        default: return 0;
        }
    };
    // Index arrays must cover what the mapping needs and point into the direct array.
    auto readIndex = [&](const FbxRecord& layer, const char* child, int64_t directCount, FbxLayerElementArrayTemplate<int>& out,
                         FbxLayerElement& element) -> bool {
        // A missing index array counts as empty. That passes only if the layer is direct or its
        // mapping needs no entries.
        const FbxRecordValue* index = ArrayOf(layer, child);
        size_t n = index ? index->ArraySize() : 0;
        out.Items().resize(n);
        for (size_t i = 0; i < n; ++i) {
            int64_t v = index->IntegerAt(i);
            if (v < 0 || (directCount >= 0 && v >= directCount)) return Fail(std::string(child) + " entry outside its array");
            out.Items()[i] = int(v);
        }
        // In the index modes the corners go through this array, so it is the one that must be long
        // enough. Direct layers are measured by checkDirect instead.
        if (element.GetReferenceMode() != FbxLayerElement::eDirect && int64_t(n) < required(element.GetMappingMode()))
            return Fail(std::string(child) + " shorter than its mapping needs");
        return true;
    };
    // Has to run before checkDirect and readIndex, which both take the modes from the element.
    auto readModes = [&](const FbxRecord& layer, FbxLayerElement& element) {
        element.SetName(TextOf(layer, "Name"));
        element.SetMappingMode(MappingFromText(TextOf(layer, "MappingInformationType")));
        element.SetReferenceMode(ReferenceFromText(TextOf(layer, "ReferenceInformationType")));
    };
    // The counterpart of the length test in readIndex. Between them, each layer that passes
    // through both is measured on the array its reference mode makes a reader look up first.
    auto checkDirect = [&](FbxLayerElement& element, int64_t directCount, const char* what) -> bool {
        if (element.GetReferenceMode() == FbxLayerElement::eDirect && directCount < required(element.GetMappingMode()))
            return Fail(std::string(what) + " shorter than its mapping needs");
        return true;
    };

    for (const FbxRecord& layer : record.children) {
        if (layer.name == "LayerElementNormal") {
            auto element = std::make_unique<FbxLayerElementNormal>();
            readModes(layer, *element);
            const FbxRecordValue* values = ArrayOf(layer, "Normals");
            // Whole triples only: 10 numbers give 3 normals and the tenth is ignored. If that
            // leaves too few for a direct layer, checkDirect refuses the mesh.
            size_t n = values ? values->ArraySize() / 3 : 0;
            auto& items = element->GetDirectArray().Items();
            items.resize(n);
            for (size_t i = 0; i < n; ++i) items[i] = FbxVector4(values->RealAt(3 * i), values->RealAt(3 * i + 1), values->RealAt(3 * i + 2), 0.0);
            if (!checkDirect(*element, int64_t(n), "Normals") || !readIndex(layer, "NormalsIndex", int64_t(n), element->GetIndexArray(), *element)) return false;
            mesh.normals_.push_back(std::move(element));
        } else if (layer.name == "LayerElementUV") {
            auto element = std::make_unique<FbxLayerElementUV>();
            readModes(layer, *element);
            const FbxRecordValue* values = ArrayOf(layer, "UV");
            size_t n = values ? values->ArraySize() / 2 : 0;
            auto& items = element->GetDirectArray().Items();
            items.resize(n);
            for (size_t i = 0; i < n; ++i) items[i] = FbxVector2(values->RealAt(2 * i), values->RealAt(2 * i + 1));
            if (!checkDirect(*element, int64_t(n), "UV") || !readIndex(layer, "UVIndex", int64_t(n), element->GetIndexArray(), *element)) return false;
            mesh.uvs_.push_back(std::move(element));
        } else if (layer.name == "LayerElementColor") {
            auto element = std::make_unique<FbxLayerElementVertexColor>();
            readModes(layer, *element);
            const FbxRecordValue* values = ArrayOf(layer, "Colors");
            size_t n = values ? values->ArraySize() / 4 : 0;
            auto& items = element->GetDirectArray().Items();
            items.resize(n);
            for (size_t i = 0; i < n; ++i)
                items[i] = FbxColor(values->RealAt(4 * i), values->RealAt(4 * i + 1), values->RealAt(4 * i + 2), values->RealAt(4 * i + 3));
            if (!checkDirect(*element, int64_t(n), "Colors") || !readIndex(layer, "ColorIndex", int64_t(n), element->GetIndexArray(), *element)) return false;
            mesh.colors_.push_back(std::move(element));
        } else if (layer.name == "LayerElementMaterial") {
            auto element = std::make_unique<FbxLayerElementMaterial>();
            readModes(layer, *element);
            // Material indices are checked against the node's materials once links exist.
            element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            // With the mode set to index above, a Materials array too short for its mapping is
            // refused even if the file calls the layer direct.
            if (!readIndex(layer, "Materials", -1, element->GetIndexArray(), *element)) return false;
            mesh.materials_.push_back(std::move(element));
        } else if (layer.name == "LayerElementUserData") {
            auto element = std::make_unique<FbxLayerElementUserData>();
            readModes(layer, *element);
            for (const FbxRecord& channel : layer.children) {
                if (channel.name != "UserDataArray") continue;
                // One layer can hold several named channels, each with its own type and values.
                FbxLayerElementUserData::Channel& out = element->Channels().emplace_back();
                out.name = TextOf(channel, "UserDataName");
                std::string type = TextOf(channel, "UserDataType");
                const FbxRecordValue* data = ArrayOf(channel, "UserData");
                size_t n = data ? data->ArraySize() : 0;
                // Integers and booleans share the integer storage, told apart by the type set on
                // the array. Every other type text is stored as reals, marked float only for
                // "Float" and double otherwise.
                if (type == "Int" || type == "Bool") {
                    out.array.SetType(type == "Int" ? eFbxInt : eFbxBool);
                    out.array.Ints().resize(n);
                    for (size_t i = 0; i < n; ++i) {
                        int64_t v = data->IntegerAt(i);
                        // Refused rather than narrowed, because a cast would silently store a
                        // different number.
                        if (!InIntRange(v)) return Fail("user data value outside int range");
                        out.array.Ints()[i] = int(v);
                    }
                } else {
                    out.array.SetType(type == "Float" ? eFbxFloat : eFbxDouble);
                    out.array.Reals().resize(n);
                    for (size_t i = 0; i < n; ++i) out.array.Reals()[i] = data->RealAt(i);
                }
            }
            mesh.userData_.push_back(std::move(element));
        }
    }
    return true;
}

// A shape is sparse: it lists only the points that move and the offset of each. The mesh it
// belongs to is known only from the connections, so CheckAfterLinks makes the upper test of the
// indices and builds the full points.
bool SceneBuilder::ReadShape(const FbxRecord& record, FbxShape& shape) {
    const FbxRecordValue* indexes = ArrayOf(record, "Indexes");
    const FbxRecordValue* vertices = ArrayOf(record, "Vertices");
    size_t n = indexes ? indexes->ArraySize() : 0;
    // Three numbers per index: 4 indices need 12. If both arrays are missing the sizes agree at 0
    // and the shape is empty. The test also guarantees that vertices is not null once the loop
    // below has something to do.
    if ((vertices ? vertices->ArraySize() : 0) != 3 * n) return Fail("shape offsets do not match its indices");
    shape.Indices().resize(n);
    shape.Offsets().resize(n);
    for (size_t i = 0; i < n; ++i) {
        int64_t v = indexes->IntegerAt(i);
        if (v < 0 || v > INT32_MAX) return Fail("shape index outside its mesh");
        shape.Indices()[i] = int(v);
        shape.Offsets()[i] = FbxVector4(vertices->RealAt(3 * i), vertices->RealAt(3 * i + 1), vertices->RealAt(3 * i + 2), 0.0);
    }
    return true;
}

// Indices and weights run in parallel, so entry i of one belongs to entry i of the other. As with
// shapes, the comparison with the mesh's point count waits for CheckAfterLinks.
bool SceneBuilder::ReadCluster(const FbxRecord& record, FbxCluster& cluster) {
    const FbxRecordValue* indexes = ArrayOf(record, "Indexes");
    const FbxRecordValue* weights = ArrayOf(record, "Weights");
    size_t n = indexes ? indexes->ArraySize() : 0;
    if ((weights ? weights->ArraySize() : 0) != n) return Fail("cluster weights do not match its indices");
    cluster.indices_.resize(n);
    cluster.weights_.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int64_t v = indexes->IntegerAt(i);
        if (v < 0 || v > INT32_MAX) return Fail("cluster index outside its mesh");
        cluster.indices_[i] = int(v);
        cluster.weights_[i] = weights->RealAt(i);
    }
    // The link mode: a number 0-2 or its name.
    if (const FbxRecordValue* mode = record.FindValue("Mode")) {
        // Starting at -1 makes an unrecognised name fail the range test below. A cluster without a
        // Mode record never gets here and keeps its default link mode.
        int64_t m = -1;
        if (mode->IsNumber()) m = mode->AsInteger();
        else if (mode->text == "Normalize") m = 0;
        else if (mode->text == "Additive") m = 1;
        else if (mode->text == "TotalOne" || mode->text == "Total1") m = 2;
        if (m < 0 || m > 2) return Fail("unknown cluster link mode");
        cluster.linkMode_ = FbxCluster::ELinkMode(m);
    }
    return true;
}

// Keys and their attributes are stored apart. Times and values have one entry per key, while
// flags, slopes and weights are shared by runs of consecutive keys, and KeyAttrRefCount gives the
// length of each run.
bool SceneBuilder::ReadCurve(const FbxRecord& record, FbxAnimCurve& curve) {
    if (const FbxRecordValue* d = record.FindValue("Default"); d && d->IsNumber()) curve.SetDefaultValue(d->AsReal());
    const FbxRecordValue* times = ArrayOf(record, "KeyTime");
    const FbxRecordValue* values = ArrayOf(record, "KeyValueFloat");
    const FbxRecordValue* flags = ArrayOf(record, "KeyAttrFlags");
    const FbxRecordValue* data = ArrayOf(record, "KeyAttrDataFloat");
    const FbxRecordValue* refs = ArrayOf(record, "KeyAttrRefCount");
    size_t n = times ? times->ArraySize() : 0;
    if ((values ? values->ArraySize() : 0) != n) return Fail("curve values do not match its times");
    size_t attributes = flags ? flags->ArraySize() : 0;
    if ((refs ? refs->ArraySize() : 0) != attributes) return Fail("curve attribute counts do not match");
    // Each attribute owns four numbers: right slope, next left slope, the packed weights and a
    // fourth that is not read here.
    if ((data ? data->ArraySize() : 0) != 4 * attributes) return Fail("curve attribute data does not match");
    if (n > 0 && attributes == 0) return Fail("curve keys without attributes");
    auto& keys = curve.Keys();
    keys.resize(n);
    size_t attribute = 0;
    // The guard is needed because refs may be null when there are no attributes; in that case n is
    // 0 too and the loop does not run.
    int64_t left = attributes ? refs->IntegerAt(0) : 0;
    for (size_t i = 0; i < n; ++i) {
        // Moves on when the current run is used up. Counts of 2 and 1 give keys 0 and 1 the first
        // attribute and key 2 the second. It is a loop so that runs with a count of zero or less
        // are stepped over.
        while (attribute < attributes && left <= 0) {
            ++attribute;
            left = attribute < attributes ? refs->IntegerAt(attribute) : 0;
        }
        if (attribute >= attributes) return Fail("curve attribute reference counts cover too few keys");
        --left;
        FbxAnimCurveKey& key = keys[i];
        key.time = times->IntegerAt(i);
        // Equal neighbouring times are accepted; only a step backwards fails.
        if (i > 0 && key.time < keys[i - 1].time) return Fail("curve key times decrease");
        key.value = float(values->RealAt(i));
        int64_t f = flags->IntegerAt(attribute);
        // Flags that do not fit 32 bits are replaced by 0, which also leaves both weights of the
        // key at their defaults.
        key.flags = InIntRange(f) ? int32_t(f) : 0;
        key.rightSlope = float(data->RealAt(4 * attribute));
        key.nextLeftSlope = float(data->RealAt(4 * attribute + 1));
        // The third entry packs two weights, 1/10000 each, as the bits of a float.
        float packed = float(data->RealAt(4 * attribute + 2));
        // The bits are copied because a numeric cast would convert the value instead. The low half
        // is the right weight and the high half the next left one: 0x0D050D05 holds 3333 twice, so
        // each is 0.3333. A weight is taken only if its flag is set.
        uint32_t bits = 0;
        std::memcpy(&bits, &packed, 4);
        if (key.flags & FbxAnimCurve::eWeightedRight) key.rightWeight = float(bits & 0xFFFF) / 10000.0f;
        if (key.flags & FbxAnimCurve::eWeightedNextLeft) key.nextLeftWeight = float(bits >> 16) / 10000.0f;
    }
    return true;
}

// Handles object to object ("OO") and object to property ("OP") links and passes over other kinds.
// Malformed records and links to unknown ids are skipped, so one stray link does not cost the
// whole file.
bool SceneBuilder::ReadConnections() {
    const FbxRecord* connections = file_.root.Find("Connections");
    if (!connections) return true;
    for (const FbxRecord& c : connections->children) {
        if (c.name != "C" || c.values.size() < 3 || !c.values[0].IsText() || !c.values[1].IsNumber() || !c.values[2].IsNumber()) continue;
        const std::string& kind = c.values[0].text;
        auto src = byId_.find(c.values[1].AsInteger());
        auto dst = byId_.find(c.values[2].AsInteger());
        if (src == byId_.end() || dst == byId_.end()) continue;
        FbxObject* source = src->second;
        FbxObject* destination = dst->second;
        // An object cannot feed itself, and the root can only be a destination, which keeps it at
        // the top of the tree.
        if (source == destination || source == scene_.root_) continue;
        if (kind == "OO") {
            FbxNode* childNode = FbxCast<FbxNode>(source);
            FbxNode* parentNode = FbxCast<FbxNode>(destination);
            if (childNode && parentNode) {
                // Not linked yet: LinkHierarchy first has to rule out second parents and cycles.
                // File order is kept, since it decides which of two competing links wins.
                parentLinks_.emplace_back(childNode, parentNode);
                continue;
            }
            FbxNodeAttribute* attribute = FbxCast<FbxNodeAttribute>(source);
            // Shapes are kept from becoming a node's attribute. The first other attribute fills
            // the slot; a later one does not replace it but is still connected as a source below.
            if (attribute && parentNode && !FbxCast<FbxShape>(source)) {
                if (!parentNode->attribute_) parentNode->attribute_ = attribute;
                else LoggingSystem_Log(FbxLoggingChannel(), LS_WARNING, "FBX: node %s has a second attribute; it is ignored\n", parentNode->GetName());
            }
            destination->ConnectSrcObject(source);
        } else if (kind == "OP") {
            // The fourth value names the property of the destination that the source drives or
            // feeds. Without it the link has no target and is skipped.
            const std::string* property = TextAt(c, 3);
            if (!property) continue;
            FbxPropertyData* data = destination->FindPropertyData(property->c_str());
            if (!data) {
                // A texture may feed a channel the material does not list.
                data = destination->SetProperty(*property, "", eFbxUndefined);
            }
            data->sources.push_back(source);
            // Curves also count as sources of their curve node for queries by class.
            destination->ConnectSrcObject(source);
        }
    }
    return true;
}

// Takes the parked links in file order, so a node's first accepted parent stays. Dropped links
// only log a warning, while too great a depth fails the build.
bool SceneBuilder::LinkHierarchy() {
    for (auto [child, parent] : parentLinks_) {
        if (child->parent_) {
            LoggingSystem_Log(FbxLoggingChannel(), LS_WARNING, "FBX: node %s has a second parent %s; the link is dropped\n",
                              child->GetName(), parent->GetName());
            continue;
        }
        // Walks up from the new parent; meeting the child there means the link would close a ring.
        // If A already sits under B and the file then puts B under A, the walk goes from A to B
        // and the second link is dropped. Since each accepted link passed this test, the parent
        // chains walked here always end.
        bool cycle = false;
        int depth = 0;
        for (FbxNode* up = parent; up; up = up->parent_) {
            if (up == child) { cycle = true; break; }
            // Bounds the walk too: a chain this long fails below anyway.
            if (++depth > kMaxHierarchyDepth) return Fail("node hierarchy deeper than " + std::to_string(kMaxHierarchyDepth));
        }
        if (cycle) {
            LoggingSystem_Log(FbxLoggingChannel(), LS_WARNING, "FBX: parenting %s under %s would make a cycle; the link is dropped\n",
                              child->GetName(), parent->GetName());
            continue;
        }
        // Both directions and the source list are set together, because code may reach a child by
        // any of the three.
        child->parent_ = parent;
        parent->children_.push_back(child);
        parent->ConnectSrcObject(child);
    }
    // Depth is checked on the final tree so that evaluation never recurses deeper.
    std::vector<std::pair<FbxNode*, int>> stack{{scene_.root_, 0}};
    // The walk above counts only ancestors at the moment of linking. Hanging a chain with many
    // descendants under an already deep node can pass it and still exceed the limit, so depth is
    // measured again from the root. The explicit stack keeps this walk itself from recursing.
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxHierarchyDepth) return Fail("node hierarchy deeper than " + std::to_string(kMaxHierarchyDepth));
        for (FbxNode* child : node->children_) stack.emplace_back(child, depth + 1);
    }
    // A model without an attribute of the null kinds answers as a null.
    // By index: the loop appends the attributes it makes.
    for (size_t i = 0, count = scene_.objects_.size(); i < count; ++i) {
        // Appending may move the list's storage, but the objects are held by pointer, so node
        // stays valid across AddObject.
        FbxNode* node = FbxCast<FbxNode>(scene_.objects_[i].get());
        if (!node || node->attribute_ || node == scene_.root_) continue;
        const std::string sub = node->GetFileSubType();
        if (sub == "Null" || sub == "Root" || sub == "Limb" || sub == "LimbNode") {
            // Made only after the connections are read, so an attribute from the file takes
            // precedence. It has id 0 and no entry in byId_, as no link in the file refers to it.
            auto null = std::make_unique<FbxNull>();
            null->SetIdentity(0, node->GetName(), "NodeAttribute", "Null");
            null->attributeType_ = FbxNodeAttribute::eNull;
            null->typeName_ = "Null";
            FbxNull* raw = scene_.AddObject(std::move(null));
            node->attribute_ = raw;
            node->ConnectSrcObject(raw);
        }
    }
    return true;
}

// Does the checks that need links, such as indices against the counts of the object they point
// into, and expands sparse shapes to full point lists. It relies on ReadCluster and ReadShape
// having refused negative indices, so only the upper bound is tested for those here.
bool SceneBuilder::CheckAfterLinks() {
    for (const auto& object : scene_.objects_) {
        if (FbxMesh* mesh = FbxCast<FbxMesh>(object.get())) {
            FbxNode* node = mesh->GetNode(0);
            int materials = node ? node->GetMaterialCount() : 0;
            for (int l = 0; l < mesh->GetElementMaterialCount(); ++l)
                for (int index : mesh->GetElementMaterial(l)->GetIndexArray().Items())
                    if (materials > 0 && index >= materials) return Fail("material index outside the node's materials");
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eSkin); ++d) {
                FbxSkin* skin = static_cast<FbxSkin*>(mesh->GetDeformer(d, FbxDeformer::eSkin));
                for (int c = 0; c < skin->GetClusterCount(); ++c) {
                    FbxCluster* cluster = skin->GetCluster(c);
                    for (int i = 0; i < cluster->GetControlPointIndicesCount(); ++i)
                        if (cluster->GetControlPointIndices()[i] >= mesh->GetControlPointsCount()) return Fail("cluster index outside its mesh");
                }
            }
            for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++d) {
                FbxBlendShape* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
                for (int c = 0; c < blend->GetBlendShapeChannelCount(); ++c) {
                    FbxBlendShapeChannel* channel = blend->GetBlendShapeChannel(c);
                    for (int s = 0; s < channel->GetTargetShapeCount(); ++s) {
                        FbxShape* shape = channel->GetTargetShape(s);
                        // A shape is rebuilt once, from the first mesh that uses it.
                        if (!shape->ControlPoints().empty() || shape->Indices().empty()) continue;
                        // Works on a copy of the mesh's points, so points the shape does not list
                        // keep their base position. A point at (1, 0, 0) with offset (0, 2, 0)
                        // becomes (1, 2, 0), and offsets for an index listed twice add up.
                        std::vector<FbxVector4> points = mesh->ControlPoints();
                        for (size_t i = 0; i < shape->Indices().size(); ++i) {
                            int index = shape->Indices()[i];
                            if (index >= int(points.size())) return Fail("shape index outside its mesh");
                            FbxVector4& p = points[size_t(index)];
                            const FbxVector4& o = shape->Offsets()[i];
                            p = FbxVector4(p[0] + o[0], p[1] + o[1], p[2] + o[2], 1.0);
                        }
                        // Stored only once every index has passed, so a shape is never left half
                        // built. The filled list is also what marks it as done for the next mesh
                        // that uses it.
                        shape->ControlPoints() = std::move(points);
                    }
                }
            }
        }
    }
    return true;
}

// Works from the record tree alone and touches no scene object, so it depends on none of the build
// steps. It makes one take per animation stack record and draws its time spans from the stack's
// properties, then from the Takes record, which wins where it has them.
void SceneBuilder::ReadTakes(const FbxFile& file, std::vector<FbxTakeInfo>& takes, std::string& current) {
    takes.clear();
    current.clear();
    const FbxRecord* takesRecord = file.root.Find("Takes");
    if (takesRecord) current = TextOf(*takesRecord, "Current");
    const FbxRecord* objects = file.root.Find("Objects");
    // Without objects the list stays empty, though current may still hold the name given by the
    // Takes record.
    if (!objects) return;
    for (const FbxRecord& record : objects->children) {
        if (record.name != "AnimationStack" || record.values.size() < 2 || !record.values[1].IsText()) continue;
        FbxTakeInfo& take = takes.emplace_back();
        std::string name = ObjectNameFromFile(record.values[1].text);
        take.mName = name;
        take.mImportName = name;
        // A throwaway stack that is never added to the scene. It is there so that its own span
        // getters turn the time properties into spans, including whatever they return when a
        // property is missing.
        FbxAnimStack stack;
        if (const FbxRecord* props = record.Find("Properties70")) {
            for (const FbxRecord& p : props->children) {
                if (p.name != "P" || p.values.size() < 5 || !TextAt(p, 0)) continue;
                const std::string& n = *TextAt(p, 0);
                // The description is text, so the number test that follows sends it on to the next
                // record.
                if (n == "Description" && TextAt(p, 4)) take.mDescription = *TextAt(p, 4);
                if (!p.values[4].IsNumber()) continue;
                FbxPropertyData* d = stack.SetProperty(n, "KTime", eFbxTime);
                d->numbers = {p.values[4].AsReal()};
            }
        }
        take.mLocalTimeSpan = stack.GetLocalTimeSpan();
        take.mReferenceTimeSpan = stack.GetReferenceTimeSpan();
        if (!takesRecord) continue;
        for (const FbxRecord& t : takesRecord->children) {
            // Takes are matched to stacks by name. Should several carry the same name, each is
            // applied in turn and the last span given stays.
            if (t.name != "Take" || !TextAt(t, 0) || *TextAt(t, 0) != name) continue;
            // A span is replaced only if the record has a numeric start and end; otherwise the one
            // from the stack's properties stays. The two spans are handled independently.
            const FbxRecord* local = t.Find("LocalTime");
            if (local && local->values.size() >= 2 && local->values[0].IsNumber() && local->values[1].IsNumber())
                take.mLocalTimeSpan = FbxTimeSpan(FbxTime(local->values[0].AsInteger()), FbxTime(local->values[1].AsInteger()));
            const FbxRecord* reference = t.Find("ReferenceTime");
            if (reference && reference->values.size() >= 2 && reference->values[0].IsNumber() && reference->values[1].IsNumber())
                take.mReferenceTimeSpan = FbxTimeSpan(FbxTime(reference->values[0].AsInteger()), FbxTime(reference->values[1].AsInteger()));
        }
    }
    // When the file names no current take the first one is used, so current is empty only if there
    // are no takes or the first has no name.
    if (current.empty() && !takes.empty()) current = takes.front().mName.Std();
}

}  // namespace fbxfile
