// Mesh geometry: one vertex per polygon corner, the bind state's fields from
// the FBX layers, polygons into the face sets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "elements/scene/dag.h"
#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "elements/scene/vertexdata.h"
#include "foundation/color.h"
#include "foundation/mathlib.h"
#include "platform/base/logging.h"

namespace {

// Converts an FBX mesh into a mesh element with one vertex per polygon corner, so that normals,
// UVs and colors may differ between corners that share a control point. Each FBX layer gets a
// record that knows how to index its values; one walk over the polygons fills the position
// indices, all layer records and the face lists in step. Then the bind state's fields are written,
// positions first because they set the vertex count, and a layer with bad indices is dropped
// without failing the mesh. Face sets must exist before the walk, since they fix how many face
// lists there are.
enum class IndexRule { None, ByControlPoint, ByControlPointIndexed, ByPolygonVertex, ByPolygonVertexIndexed };

// One layer with the per-corner indices into its direct array.
struct LayerRecord {
    const FbxLayerElement* layer = nullptr;
    IndexRule rule = IndexRule::None;
    // Points into the FBX layer and is read only under the two indexed rules. The layer has to
    // outlive the record.
    const FbxLayerElementArrayTemplate<int>* indexArray = nullptr;
    // Upper bound for every index stored; Append checks against it.
    int directCount = 0;
    std::vector<int> indices;
    bool broken = false;  // an index outside the direct array

    // Must be called once for each corner, in polygon order. Unless the rule is None, every call
    // adds exactly one entry, which keeps this list parallel to the position indices.
    void Append(int controlPoint, int polygonVertex) {
        int index = -1;
        switch (rule) {
        case IndexRule::None: return;
        case IndexRule::ByControlPoint: index = controlPoint; break;
        case IndexRule::ByPolygonVertex: index = polygonVertex; break;
        case IndexRule::ByControlPointIndexed:
        case IndexRule::ByPolygonVertexIndexed: {
            const int at = rule == IndexRule::ByControlPointIndexed ? controlPoint : polygonVertex;
            // An indexed layer goes through one more lookup: with corner 7 and an index array
            // holding 3 at place 7, the stored index is 3. A place beyond the array leaves -1,
            // which counts as broken just below.
            if (at >= 0 && at < indexArray->GetCount()) index = indexArray->GetAt(at);
            break;
        }
        }
        if (index < 0 || index >= directCount) {
            broken = true;
            // The zero is only a filler that keeps the list as long as the others. UsableRecord
            // rejects the whole layer later because broken is set.
            index = 0;
        }
        indices.push_back(index);
    }
};

// Normals are not accepted per control point with an index array, though UVs and colors are. For
// None, the record collects no indices, so UsableRecord later turns it away without a second
// message.
IndexRule SelectRule(const FbxLayerElement* layer, bool normals, const char* what) {
    const int mapping = layer->GetMappingMode(), reference = layer->GetReferenceMode();
    if (mapping == FbxLayerElement::eByControlPoint && reference == FbxLayerElement::eDirect) return IndexRule::ByControlPoint;
    if (mapping == FbxLayerElement::eByControlPoint && reference == FbxLayerElement::eIndexToDirect && !normals)
        return IndexRule::ByControlPointIndexed;
    if (mapping == FbxLayerElement::eByPolygonVertex && reference == FbxLayerElement::eDirect) return IndexRule::ByPolygonVertex;
    if (mapping == FbxLayerElement::eByPolygonVertex && reference == FbxLayerElement::eIndexToDirect)
        return IndexRule::ByPolygonVertexIndexed;
    Warning("Warning! Unsupported FBX %s Mapping/Reference Mode %d/%d\n", what, mapping, reference);
    return IndexRule::None;
}

// The layer must not be null. Indices start empty and are filled by the corner walk.
template <class T>
LayerRecord MakeRecord(const FbxLayerElementTemplate<T>* layer, bool normals, const char* what) {
    LayerRecord record;
    record.layer = layer;
    record.rule = SelectRule(layer, normals, what);
    record.indexArray = &layer->GetIndexArray();
    record.directCount = layer->GetDirectArray().GetCount();
    return record;
}

// A layer that points outside its values is dropped whole: a partial field
// would put some corners on the wrong value.
bool UsableRecord(const LayerRecord& record, DmFileId_t fileId, const char* meshName) {
    // Covers layers that were never set, had an unsupported mode or belong to a mesh without
    // corners. These are skipped without a conversion error.
    if (!record.layer || record.indices.empty()) return false;
    if (!record.broken) return true;
    char message[512];
    std::snprintf(message, sizeof(message), "FbxMesh \"%s\": layer \"%s\" indexes outside its values, dropped", meshName,
                  record.layer->GetName());
    AddConversionError(fileId, message);
    return false;
}

// A field holds two arrays: the values, and one index per vertex into them. This writes the second
// and does nothing if the attribute can't be reached.
void SetIndices(CDmeVertexDataBase* state, int field, const std::vector<int>& indices) {
    CDmArrayRef<int> ref(state->GetFieldIndexAttribute(field));
    if (ref.IsValid()) ref.CopyArray(indices.data(), int(indices.size()));
}

// False means the value array wasn't available; callers then stop before writing indices that
// would point at nothing.
template <class T>
bool SetValues(CDmeVertexDataBase* state, int field, const std::vector<T>& values) {
    CDmArrayRef<T> ref(state->GetFieldValueAttribute(field));
    if (!ref.IsValid()) return false;
    ref.CopyArray(values.data(), int(values.size()));
    return true;
}

// A default-constructed FbxMatrix is the identity. The comparison is with that exact matrix, so a
// nearly identical one still goes through the transform.
bool IsIdentity(const FbxMatrix& m) { return m == FbxMatrix(); }

// The three channels stand for r, g and b in that order and end up as x, y and z of one vector
// field.
struct FoliageChannelSet {
    std::string name = "foliageanimation";
    LayerRecord channels[3];
};

bool StartsWithNoCase(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// Channel bytes: the value times 255 rounded down, clamped; NaN gives 0.
unsigned char ColorByte(double v) {
    // For example 0.5 gives 127.5 and so 127, 1.0 gives 255, and 1.2 gives 306, which is cut to
    // 255.
    const double scaled = std::floor(v * 255.0);
    if (!(scaled > 0.0)) return 0;
    return scaled >= 255.0 ? 255 : (unsigned char)scaled;
}

// Values stay one per control point while the indices are one per corner: a cube of six quads has
// 8 values and 24 indices. The caller must already have checked that the indices lie within the
// control points. False means that the mesh can't be used.
bool SetPositionsField(CDmeVertexData* bind, FbxMesh* mesh, const FbxMatrix& geometric, const std::vector<int>& positionIndices) {
    if (!mesh || positionIndices.empty()) return false;
    std::vector<Vector> values;
    values.reserve(size_t(mesh->GetControlPointsCount()));
    const FbxVector4* points = mesh->GetControlPoints();
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i) {
        // The node's geometric offset is baked into the points here, because it applies to the
        // geometry and not to child nodes.
        const FbxVector4 p = geometric.MultNormalize(points[i]);
        values.emplace_back(float(p[0]), float(p[1]), float(p[2]));
    }
    const int field = bind->CreateField("positions", AT_VECTOR3_ARRAY);
    if (field < 0 || !SetValues(bind, field, values)) return false;
    // The vertex count is the number of corners, not of control points. The other field functions
    // leave it alone and rely on having one index per corner.
    bind->AddVertices(int(positionIndices.size()));
    SetIndices(bind, field, positionIndices);
    return true;
}

void SetTextureCoordinatesField(CDmeVertexData* bind, const FbxLayerElementUV* layer, const LayerRecord& record, int set) {
    std::vector<Vector2D> values;
    for (const FbxVector2& uv : layer->GetDirectArray().Items()) values.emplace_back(float(uv[0]), float(uv[1]));
    char name[32];
    // Set 0 has a name of its own and later sets are numbered from 1, so set 2 becomes
    // "texcoord$2".
    if (set == 0) std::snprintf(name, sizeof(name), "textureCoordinates");
    else std::snprintf(name, sizeof(name), "texcoord$%d", set);
    const int field = bind->CreateField(name, AT_VECTOR2_ARRAY);
    if (field < 0 || !SetValues(bind, field, values)) return;
    SetIndices(bind, field, record.indices);
}

void SetNormalsField(CDmeVertexData* bind, const FbxLayerElementNormal* layer, const LayerRecord& record,
                     const FbxMatrix& geometric) {
    std::vector<Vector> values;
    const bool identity = IsIdentity(geometric);
    // Normals take the inverse transpose of the 3x3 part: the translation
    // must not reach them (a w of 0 keeps it out), and they stay unit length.
    FbxMatrix normalMatrix = geometric.Inverse().Transpose();
    // Clearing the last row and column leaves just the 3x3 part. The inverse transpose keeps
    // normals perpendicular under uneven scale: with x doubled, the normal (0.707, 0.707, 0)
    // becomes (0.354, 0.707, 0) and, after normalizing, (0.447, 0.894, 0).
    for (int r = 0; r < 4; ++r) {
        normalMatrix.Set(r, 3, r == 3 ? 1.0 : 0.0);
        normalMatrix.Set(3, r, r == 3 ? 1.0 : 0.0);
    }
    for (const FbxVector4& n : layer->GetDirectArray().Items()) {
        // Without a geometric offset the file's normals are copied as they stand, with no
        // renormalizing.
        if (identity) {
            values.emplace_back(float(n[0]), float(n[1]), float(n[2]));
            continue;
        }
        FbxVector4 m = normalMatrix.MultNormalize(FbxVector4(n[0], n[1], n[2], 1.0));
        m[3] = 0.0;
        m.Normalize();
        values.emplace_back(float(m[0]), float(m[1]), float(m[2]));
    }
    const int field = bind->CreateField("normals", AT_VECTOR3_ARRAY);
    if (field < 0 || !SetValues(bind, field, values)) return;
    SetIndices(bind, field, record.indices);
}

// The layer's name picks the field. "export_wear" becomes a color field "wear";
// "export_foliageanimation" becomes a vector field; any other name takes the first free "color$N".
void SetColorField(CDmeVertexData* bind, const FbxLayerElementVertexColor* layer, const LayerRecord& record) {
    if (layer->GetDirectArray().GetCount() == 0) return;
    const char* layerName = layer->GetName();
    std::string fieldName;
    bool vector3 = false;
    // The prefix has seven characters, so once it has matched, reading index 7 stays within the
    // string, at worst on its terminator. A bare "export_" has no name left and is numbered like
    // an ordinary layer.
    if (StartsWithNoCase(layerName, "export_") && layerName[7] != '\0') {
        const char* rest = layerName + 7;
        if (strcasecmp(rest, "foliageanimation") == 0) {
            fieldName = "foliageanimation";
            vector3 = true;
        } else {
            fieldName = rest;
        }
    } else {
        for (int i = 0;; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "color$%d", i);
            // Numbers are taken in order of conversion, and fields already on the bind state are
            // skipped. The loop ends because the state has only so many fields.
            if (bind->FindFieldIndex(name) < 0) {
                fieldName = name;
                break;
            }
        }
    }
    const int field = bind->CreateField(fieldName.c_str(), vector3 ? AT_VECTOR3_ARRAY : AT_COLOR_ARRAY);
    bool written = false;
    if (field >= 0) {
        if (vector3) {
            std::vector<Vector> values;
            // As vectors the values keep full float range and lose alpha; the byte conversion in
            // the other branch rounds and clamps.
            for (const FbxColor& c : layer->GetDirectArray().Items()) values.emplace_back(float(c.mRed), float(c.mGreen), float(c.mBlue));
            written = SetValues(bind, field, values);
        } else {
            std::vector<Color> values;
            for (const FbxColor& c : layer->GetDirectArray().Items())
                values.emplace_back(ColorByte(c.mRed), ColorByte(c.mGreen), ColorByte(c.mBlue), ColorByte(c.mAlpha));
            written = SetValues(bind, field, values);
        }
    }
    // Reached both when the field can't be created and when its values can't be stored. No indices
    // are written in either case.
    if (!written) {
        char message[512];
        std::snprintf(message, sizeof(message), "Couldn't convert color field: %s\n", layerName);
        AddConversionError(bind->GetFileId(), message);
        return;
    }
    SetIndices(bind, field, record.indices);
}

// Each channel is a UV map whose first coordinate carries the value. If any of the three is
// missing or has no indices, no field is made.
void SetFoliageAnimationField(CDmeVertexData* bind, const FoliageChannelSet& set) {
    for (const LayerRecord& c : set.channels)
        if (!c.layer || c.indices.empty()) return;
    const int n = int(set.channels[0].indices.size());
    for (const LayerRecord& c : set.channels) {
        if (int(c.indices.size()) != n) {
            Warning("Warning! Fbx 3DS Max index mismatch for channel \"%s\", got %d expected %d\n", c.layer->GetName(),
                    int(c.indices.size()), n);
            return;
        }
        if (c.directCount == 0) return;
    }
    std::vector<Vector> values(static_cast<size_t>(n));
    for (int k = 0; k < 3; ++k) {
        // The cast holds because DetectFoliage is what fills these sets, and it does so from UV
        // layers only.
        const auto& direct = static_cast<const FbxLayerElementUV*>(set.channels[k].layer)->GetDirectArray();
        // The three maps have separate index lists, so values can't be shared and each corner gets
        // its own vector. If corner 5 has indices 2, 7 and 0, its x, y and z come from entries 2,
        // 7 and 0 of the respective maps. The [k] step relies on x, y and z lying next to each
        // other.
        for (int v = 0; v < n; ++v) (&values[size_t(v)].x)[k] = float(direct.GetAt(set.channels[k].indices[size_t(v)])[0]);
    }
    std::vector<int> indices(static_cast<size_t>(n));
    // With one value per corner, the index list is simply 0, 1, 2 and so on.
    for (int v = 0; v < n; ++v) indices[size_t(v)] = v;
    const int field = bind->CreateField(set.name.c_str(), AT_VECTOR3_ARRAY);
    if (field < 0 || !SetValues(bind, field, values)) return;
    SetIndices(bind, field, indices);
    bind->ResolveElement();
}

// Pulls the three packed vertex-paint channels out of the UV list.
void DetectFoliage(std::vector<const FbxLayerElementUV*>& uvs, std::vector<FoliageChannelSet>& sets, const char* meshName) {
    const char* prefix = "export_foliageanimation_";
    const FbxLayerElementUV* found[3] = {nullptr, nullptr, nullptr};
    int count = 0;
    for (const FbxLayerElementUV* uv : uvs) {
        if (!uv || !StartsWithNoCase(uv->GetName(), prefix)) continue;
        const char* rest = uv->GetName() + std::strlen(prefix);
        int channel = strcasecmp(rest, "r") == 0 ? 0 : strcasecmp(rest, "g") == 0 ? 1 : strcasecmp(rest, "b") == 0 ? 2 : -1;
        if (channel < 0) {
            Warning("Warning! Fbx 3DSMax UV encoded VertexPaint channel \"%s\", unexpected, expecting ending of [ r, g or b ], on mesh \"%s\"\n",
                    uv->GetName(), meshName);
            continue;
        }
        // The first map for a channel is kept; a repeat only warns and isn't counted, so a count
        // of 3 means three different channels.
        if (found[channel]) {
            Warning("Warning! Fbx 3DSMax UV encoded VertexPaint channel \"%s\", specified multiple times on mesh \"%s\"\n",
                    uv->GetName(), meshName);
            continue;
        }
        found[channel] = uv;
        ++count;
    }
    if (count == 3) {
        FoliageChannelSet set;
        for (int k = 0; k < 3; ++k) set.channels[k] = MakeRecord(found[k], false, "UV");
        sets.push_back(set);
        // The rest keep their order and close up, which decides their set numbers later: from a
        // list of r, g, b and one ordinary map, the ordinary one becomes set 0.
        uvs.erase(std::remove_if(uvs.begin(), uvs.end(), [&](const FbxLayerElementUV* uv) {
                      return uv == found[0] || uv == found[1] || uv == found[2];
                  }),
                  uvs.end());
    } else if (count > 0) {
        Warning("Warning! Fbx 3DSMax UV encoded VertexPaint \"%s\" invalid, expected %llu maps, found %d, on mesh \"%s\"\n", prefix,
                3ULL, count, meshName);
    }
}

}  // namespace

// Null means that there was nothing to convert or that conversion failed. The dag receives its
// shape only at the very end, so on failure its shape is left as it was.
CDmeMesh* CDmFbxSerializer::ConvertMesh(CDmeDag* dag, FbxNode* node, const FbxMatrix& geometric) {
    FbxVector4 translation, shearing, scaling;
    FbxQuaternion rotation;
    double sign = 1.0;
    geometric.GetElements(translation, rotation, shearing, scaling, sign);
    // A negative sign means the geometric matrix mirrors the mesh, which turns every polygon
    // inside out. The walk below reverses the corner order to make up for it.
    const bool mirrored = sign < 0.0;
    if (!dag || !node) return nullptr;
    FbxMesh* fbxMesh = node->GetMesh();
    if (!fbxMesh) return nullptr;
    const std::string name = GetFbxNodeName(node);
    CDmeMesh* mesh = CreateTypedElement<CDmeMesh>(name.c_str(), dag->GetFileId());
    if (!mesh) {
        Warning("Warning! Couldn't create DmeMesh for FbxMesh \"%s\"\n", fbxMesh->GetName());
        return nullptr;
    }
    std::vector<int> faceSetIndices;
    // Must come before the face lists are sized, as this call adds the face sets to the mesh.
    BuildFaceSets(faceSetIndices, mesh, fbxMesh);

    const DmFileId_t fileId = dag->GetFileId();
    LayerRecord normals;
    const FbxLayerElementNormal* normalLayer = nullptr;
    if (fbxMesh->GetElementNormalCount() >= 1 && (normalLayer = fbxMesh->GetElementNormal(0)))
        normals = MakeRecord(normalLayer, true, "Normal");
    std::vector<const FbxLayerElementVertexColor*> colorLayers;
    std::vector<LayerRecord> colors;
    for (int i = 0; i < fbxMesh->GetElementVertexColorCount(); ++i)
        if (const FbxLayerElementVertexColor* layer = fbxMesh->GetElementVertexColor(i)) {
            colorLayers.push_back(layer);
            colors.push_back(MakeRecord(layer, false, "VertexColor"));
        }
    std::vector<const FbxLayerElementUV*> uvLayers;
    for (int i = 0; i < fbxMesh->GetElementUVCount(); ++i) uvLayers.push_back(fbxMesh->GetElementUV(i));
    std::vector<FoliageChannelSet> foliage;
    // Three maps are used up by the foliage channels, so they are looked for only when at least
    // one more would be left for texture coordinates.
    if (uvLayers.size() >= 4) DetectFoliage(uvLayers, foliage, fbxMesh->GetName());
    std::vector<const FbxLayerElementUV*> uvUsed;
    std::vector<LayerRecord> uvs;
    for (const FbxLayerElementUV* layer : uvLayers)
        if (layer) {
            uvUsed.push_back(layer);
            uvs.push_back(MakeRecord(layer, false, "UV"));
        }

    const size_t cornerCount = size_t(std::max(0, fbxMesh->GetPolygonVertexCount()));
    std::vector<int> positionIndices;
    positionIndices.reserve(cornerCount);
    if (normals.rule != IndexRule::None) normals.indices.reserve(cornerCount);
    for (LayerRecord& r : uvs) if (r.rule != IndexRule::None) r.indices.reserve(cornerCount);
    for (LayerRecord& r : colors) if (r.rule != IndexRule::None) r.indices.reserve(cornerCount);
    // Runs on across polygons and isn't reset for each one, matching how FBX numbers values stored
    // per polygon corner.
    int polygonVertex = 0;
    bool badMaterial = false;
    std::vector<int> corners;
    std::vector<std::vector<int>> faces(size_t(mesh->GetFaceSetCount()));
    // One face set is the common case: every corner and polygon end in it.
    if (faces.size() == 1) faces[0].reserve(cornerCount + size_t(std::max(0, fbxMesh->GetPolygonCount())));
    for (int p = 0; p < fbxMesh->GetPolygonCount(); ++p) {
        int set = p < int(faceSetIndices.size()) ? faceSetIndices[size_t(p)] : 0;
        // Catches the -1 entries and the material indices past the end that BuildFaceSets passes
        // through. One flag is enough, so the error is reported once per mesh and not once per
        // polygon.
        if (set < 0 || set >= int(faces.size())) {
            badMaterial = true;
            set = 0;
        }
        corners.clear();
        for (int c = 0; c < fbxMesh->GetPolygonSize(p); ++c) {
            const int controlPoint = fbxMesh->GetPolygonVertex(p, c);
            // The new vertex number is the size of the list before the push, so vertices are
            // numbered in walk order even where corners share a control point.
            corners.push_back(int(positionIndices.size()));
            positionIndices.push_back(controlPoint);
            for (LayerRecord& r : uvs) r.Append(controlPoint, polygonVertex);
            normals.Append(controlPoint, polygonVertex);
            for (LayerRecord& r : colors) r.Append(controlPoint, polygonVertex);
            for (FoliageChannelSet& f : foliage)
                for (LayerRecord& r : f.channels) r.Append(controlPoint, polygonVertex);
            ++polygonVertex;
        }
        // With no face sets the polygon can't be listed, but its corners have already been
        // recorded, so the vertex data stays complete.
        if (faces.empty()) continue;
        std::vector<int>& list = faces[size_t(set)];
        // A face is its vertex numbers followed by -1. Corners 4, 5, 6 are stored as 4, 5, 6, -1,
        // or as 6, 5, 4, -1 when mirrored. Only the order in the face changes; the vertices and
        // their layer indices stay put.
        if (mirrored) list.insert(list.end(), corners.rbegin(), corners.rend());
        else list.insert(list.end(), corners.begin(), corners.end());
        list.push_back(-1);
    }
    if (badMaterial) {
        char message[512];
        std::snprintf(message, sizeof(message), "FbxMesh \"%s\": material index outside its materials, polygon put in face set 0",
                      fbxMesh->GetName());
        AddConversionError(fileId, message);
    }
    for (size_t i = 0; i < faces.size(); ++i)
        if (CDmeFaceSet* faceSet = mesh->GetFaceSet(int(i))) {
            CDmArrayAttributeOp<int> edit = faceSet->EditFaces();
            edit.CopyArray(faces[i].data(), int(faces[i].size()));
        }

    // An existing bind state is reused; a new one is made and attached only if the mesh has none.
    CDmeVertexData* bind = mesh->FindBaseState("bind");
    if (!bind) {
        bind = CreateBindVertexData(fileId);
        if (bind) mesh->AddBaseState(bind);
    }
    if (!bind) return nullptr;
    bind->SetFlipVCoordinates(true);
    mesh->SetCurrentState(bind);

    // Every control point a corner names must exist.
    bool pointsOk = true;
    for (int cp : positionIndices)
        if (cp < 0 || cp >= fbxMesh->GetControlPointsCount()) pointsOk = false;
    // The bounds check has to come first, because the position indices are stored without further
    // checking. Positions are the one field a mesh can't do without, so failure here destroys the
    // mesh element, while a bad UV, normal or color layer only loses that layer.
    if (!pointsOk || !SetPositionsField(bind, fbxMesh, geometric, positionIndices)) {
        Warning("Warning! Couldn't convert FbxMesh \"%s\"\n", fbxMesh->GetName());
        g_pDataModel->DestroyElement(mesh->GetHandle());
        return nullptr;
    }
    // The set number is the layer's place in the list, so a dropped layer leaves a gap: if layer 1
    // is unusable, layer 2 still becomes "texcoord$2".
    for (size_t i = 0; i < uvs.size(); ++i)
        if (UsableRecord(uvs[i], fileId, fbxMesh->GetName())) SetTextureCoordinatesField(bind, uvUsed[i], uvs[i], int(i));
    if (normalLayer && UsableRecord(normals, fileId, fbxMesh->GetName())) SetNormalsField(bind, normalLayer, normals, geometric);
    for (size_t i = 0; i < colors.size(); ++i)
        if (UsableRecord(colors[i], fileId, fbxMesh->GetName())) SetColorField(bind, colorLayers[i], colors[i]);
    for (const FoliageChannelSet& f : foliage) {
        bool usable = true;
        // Empty channels are let through, as SetFoliageAnimationField returns on them by itself. A
        // single broken channel discards the whole set, and the short circuit means only the first
        // one is reported.
        for (const LayerRecord& r : f.channels) usable = usable && (r.indices.empty() || UsableRecord(r, fileId, fbxMesh->GetName()));
        if (usable) SetFoliageAnimationField(bind, f);
    }
    dag->SetShape(mesh);
    return mesh;
}
