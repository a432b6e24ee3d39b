/*
 * Turns a loaded source into the bytes of an FBX file, either a skinned mesh or a keyed animation.
 * Both builders start from the same Z up scene and add the bones first, so a source's nodes get
 * the same ids in both files. One running counter hands out object ids, and links between objects
 * name the child first. A Record reference from the scene must be filled before the next object is
 * created. The mesh builder gathers its arrays over all meshes before it writes the geometry,
 * because skin clusters need the finished list of points.
 */
#include "support/fbxmodel.h"

#include <map>
#include <tuple>

namespace {

using fbxtest::Record;
using fbxtest::Scene;
using fbxtest::Value;

constexpr double kDegreesPerRadian = 57.29577951308232;
// Frame f is keyed at f times this value, so frame 30 falls one second in.
constexpr int64_t kTicksPerFrame = fbxtest::kTicksPerSecond / 30;

// Limb nodes with their attributes, parented as the source's nodes; the
// first frame of the first animation is their pose. Returns each node's id.
std::vector<int64_t> AddBones(Scene& s, const s_loadedsource_t& source, int64_t& nextId) {
    std::vector<int64_t> ids;
    // Stays null when there is no first frame; the nodes then take a value-initialized bone, as do
    // nodes past the end of a short pose.
    const std::vector<s_bone_t>* pose =
        !source.animations.empty() && !source.animations.front().frames.empty() ? &source.animations.front().frames[0] : nullptr;
    for (int n = 0; n < source.nodeCount; ++n) {
        // Two ids go to each node, the limb first: from 1000, node 0 takes 1000 and 1001, node 1
        // takes 1002 and 1003.
        const int64_t id = nextId++;
        const int64_t attribute = nextId++;
        Record& model = s.Object("Model", id, source.nodes[(size_t)n].name, "LimbNode");
        const s_bone_t bone = pose && (size_t)n < pose->size() ? (*pose)[(size_t)n] : s_bone_t{};
        Scene::P3(model, "Lcl Translation", bone.pos.x, bone.pos.y, bone.pos.z);
        Scene::P3(model, "Lcl Rotation", bone.rot.x * kDegreesPerRadian, bone.rot.y * kDegreesPerRadian,
                  bone.rot.z * kDegreesPerRadian);
        Scene::P3(model, "Lcl Scaling", 1, 1, 1);
        s.Object("NodeAttribute", attribute, source.nodes[(size_t)n].name, "LimbNode");
        const int parent = source.nodes[(size_t)n].parent;
        // Only an earlier parent has an entry in ids yet. A parent of -1, or one at or after n,
        // links the node to 0, the scene root.
        s.OO(id, parent >= 0 && parent < n ? ids[(size_t)parent] : 0);
        s.OO(attribute, id);
        ids.push_back(id);
    }
    return ids;
}

// The index of a value in a flat array, appended when new.
int64_t IndexOf(std::map<std::vector<double>, int64_t>& table, std::vector<double>& values, const std::vector<double>& value) {
    auto found = table.find(value);
    if (found != table.end()) return found->second;
    // Counts whole tuples, not doubles, and must run before the insert: with six doubles stored, a
    // new normal gets index 2.
    const int64_t index = int64_t(values.size() / value.size());
    table.emplace(value, index);
    values.insert(values.end(), value.begin(), value.end());
    return index;
}

}  // namespace

Scene MakeZUpScene() {
    Scene s;
    // Axes are numbered 0 for X, 1 for Y and 2 for Z, so up is Z, front is X and the remaining
    // axis is Y.
    s.Global("UpAxis", "int", Value::I(2));
    s.Global("UpAxisSign", "int", Value::I(1));
    s.Global("FrontAxis", "int", Value::I(0));
    s.Global("FrontAxisSign", "int", Value::I(1));
    s.Global("CoordAxis", "int", Value::I(1));
    s.Global("CoordAxisSign", "int", Value::I(1));
    s.Global("UnitScaleFactor", "double", Value::D(1.0));
    // Mode 6 is 30 frames per second and has to agree with kTicksPerFrame.
    s.Global("TimeMode", "enum", Value::I(6));
    return s;
}

std::vector<uint8_t> MakeFbxModelFromSource(const s_loadedsource_t& source, const std::vector<std::string>& materials,
                                            const std::string& meshName) {
    Scene s = MakeZUpScene();
    int64_t nextId = 1000;
    const std::vector<int64_t> boneIds = AddBones(s, source, nextId);

    // A control point per distinct (position, influences): FBX weights
    // belong to points, so equal positions with other weights stay apart.
    using PointKey = std::tuple<float, float, float, std::vector<std::pair<int, float>>>;
    std::map<PointKey, int> pointOf;
    std::vector<double> points;
    // Entry p lists the bones and weights of point p, while points holds three doubles for it. The
    // size of this list is therefore the next free point number.
    std::vector<std::vector<std::pair<int, float>>> influences;
    std::vector<int64_t> polygons;
    // Normals and UVs by corner through index arrays, so that equal corners
    // name equal values and merge into one vertex as in the TQD source.
    std::vector<double> normals, uvs;
    std::vector<int64_t> normalIndices, uvIndices;
    std::map<std::vector<double>, int64_t> normalOf, uvOf;
    std::vector<int64_t> polygonMaterials;
    std::vector<int> usedOrdinals;
    for (int m = 0; m < source.meshCount; ++m) {
        const int ordinal = source.meshIndex[m];
        const s_mesh_t& mesh = source.mesh[ordinal];
        usedOrdinals.push_back(ordinal);
        for (int f = mesh.firstFace; f < mesh.firstFace + mesh.faceCount; ++f) {
            const s_face_t& face = source.faces[(size_t)f];
            const int corners[4] = {face.a, face.b, face.c, face.d};
            // A negative d marks a triangle.
            const int count = face.d >= 0 ? 4 : 3;
            // The element loaders reverse a polygon's corners, so they are
            // written reversed: first corner, then the others backwards.
            for (int k = 0; k < count; ++k) {
                // For a triangle, k = 0, 1, 2 picks corners 0, 2, 1; for a quad the order is 0, 3,
                // 2, 1.
                const int c = k == 0 ? 0 : count - k;
                // Face corners count from the mesh's first vertex, not from the start of the
                // shared array.
                const s_vertexinfo_t& v = source.vertices[(size_t)(mesh.firstVertex + corners[c])];
                std::vector<std::pair<int, float>> weights;
                for (int k = 0; k < v.boneweight.numbones; ++k) weights.emplace_back(v.boneweight.bone[k], v.boneweight.weight[k]);
                const PointKey key{v.position.x, v.position.y, v.position.z, weights};
                auto found = pointOf.find(key);
                int point = 0;
                if (found == pointOf.end()) {
                    point = (int)influences.size();
                    pointOf.emplace(key, point);
                    points.insert(points.end(), {v.position.x, v.position.y, v.position.z});
                    influences.push_back(weights);
                } else {
                    point = found->second;
                }
                // FBX ends a polygon by storing its last corner as the complement: point 5 becomes
                // -6. Plain negation would not do, because point 0 must become -1 to stand out.
                polygons.push_back(k == count - 1 ? ~int64_t(point) : int64_t(point));
                normalIndices.push_back(IndexOf(normalOf, normals, {v.normal.x, v.normal.y, v.normal.z}));
                // The loaders flip v of element meshes back.
                uvIndices.push_back(IndexOf(uvOf, uvs, {v.texCoord[0], 1.0 - double(v.texCoord[1])}));
            }
            // Stores the position in meshIndex rather than the ordinal, because material indices
            // count the materials linked to the model. With meshIndex {4, 2}, polygons of mesh 2
            // get 1.
            polygonMaterials.push_back(m);
        }
    }

    const int64_t modelId = nextId++, geometryId = nextId++;
    Record& model = s.Object("Model", modelId, meshName, "Mesh");
    Scene::P3(model, "Lcl Translation", 0, 0, 0);
    Record& geometry = s.Object("Geometry", geometryId, meshName, "Mesh");
    geometry.Add("Vertices", {Value::Doubles(points)});
    geometry.Add("PolygonVertexIndex", {Value::Ints(polygons)});
    Record& normalLayer = geometry.Add("LayerElementNormal", {Value::I(0)});
    normalLayer.Add("MappingInformationType", {Value::S("ByPolygonVertex")});
    normalLayer.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    normalLayer.Add("Normals", {Value::Doubles(normals)});
    normalLayer.Add("NormalsIndex", {Value::Ints(normalIndices)});
    Record& uvLayer = geometry.Add("LayerElementUV", {Value::I(0)});
    uvLayer.Add("Name", {Value::S("map1")});
    uvLayer.Add("MappingInformationType", {Value::S("ByPolygonVertex")});
    uvLayer.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    uvLayer.Add("UV", {Value::Doubles(uvs)});
    uvLayer.Add("UVIndex", {Value::Ints(uvIndices)});
    Record& materialLayer = geometry.Add("LayerElementMaterial", {Value::I(0)});
    // A single mesh needs just one entry, 0, for all polygons; otherwise the list has one entry
    // per polygon. The mapping name and the list must be chosen by the same test.
    materialLayer.Add("MappingInformationType", {Value::S(usedOrdinals.size() == 1 ? "AllSame" : "ByPolygon")});
    materialLayer.Add("ReferenceInformationType", {Value::S("IndexToDirect")});
    materialLayer.Add("Materials", {Value::Ints(usedOrdinals.size() == 1 ? std::vector<int64_t>{0} : polygonMaterials)});
    s.OO(modelId, 0);
    s.OO(geometryId, modelId);
    // The linking order gives the materials their indices, so it has to follow the order in which
    // polygonMaterials was numbered.
    for (int ordinal : usedOrdinals) {
        const int64_t materialId = nextId++;
        s.Object("Material", materialId, (size_t)ordinal < materials.size() ? materials[(size_t)ordinal] : "", "");
        s.OO(materialId, modelId);
    }

    const int64_t skinId = nextId++;
    s.Object("Deformer", skinId, "Skin", "Skin");
    s.OO(skinId, geometryId);
    // Influences are stored by point but a cluster lists points by bone, so each node scans all
    // points.
    for (int n = 0; n < source.nodeCount; ++n) {
        std::vector<int64_t> indices;
        std::vector<double> weights;
        for (size_t p = 0; p < influences.size(); ++p)
            for (const auto& [bone, weight] : influences[p])
                if (bone == n) {
                    indices.push_back((int64_t)p);
                    weights.push_back(weight);
                }
        // A bone without influences gets no cluster, yet it remains in the file as a limb node.
        if (indices.empty()) continue;
        const int64_t clusterId = nextId++;
        Record& cluster = s.Object("Deformer", clusterId, std::string("Cluster ") + source.nodes[(size_t)n].name, "Cluster");
        cluster.Add("Mode", {Value::S("Normalize")});
        cluster.Add("Indexes", {Value::Ints(indices)});
        cluster.Add("Weights", {Value::Doubles(weights)});
        s.OO(clusterId, skinId);
        s.OO(boneIds[(size_t)n], clusterId);
    }
    return s.Binary(7400, false);
}

std::vector<uint8_t> MakeFbxAnimationFromSource(const s_loadedsource_t& source) {
    Scene s = MakeZUpScene();
    int64_t nextId = 1000;
    const std::vector<int64_t> boneIds = AddBones(s, source, nextId);
    const std::vector<std::vector<s_bone_t>> frames =
        source.animations.empty() ? std::vector<std::vector<s_bone_t>>() : source.animations.front().frames;
    // The span ends on the last key: 31 frames give 30 frame lengths. The empty case is split off
    // because size() - 1 would wrap around on an unsigned zero.
    const int64_t stop = frames.empty() ? 0 : int64_t(frames.size() - 1) * kTicksPerFrame;

    const int64_t stackId = nextId++, layerId = nextId++;
    Record& stack = s.Object("AnimationStack", stackId, "Take 001", "");
    Scene::P(stack, "LocalStop", "KTime", "", {Value::L(stop)});
    Scene::P(stack, "ReferenceStop", "KTime", "", {Value::L(stop)});
    s.Object("AnimationLayer", layerId, "BaseLayer", "");
    s.OO(layerId, stackId);

    std::vector<int64_t> times;
    for (size_t f = 0; f < frames.size(); ++f) times.push_back(int64_t(f) * kTicksPerFrame);
    for (int n = 0; n < source.nodeCount; ++n) {
        // Channel 0 is translation and channel 1 is rotation; scale gets no curves and stays at
        // the 1 that AddBones wrote.
        for (int channel = 0; channel < 2; ++channel) {
            const int64_t nodeId = nextId++;
            Record& curveNode = s.Object("AnimationCurveNode", nodeId, channel == 0 ? "T" : "R", "");
            s.OO(nodeId, layerId);
            s.OP(nodeId, boneIds[(size_t)n], channel == 0 ? "Lcl Translation" : "Lcl Rotation");
            // These names are both the curve node's properties and the link targets of its curves,
            // so the two uses must match.
            const char* const components[3] = {"d|X", "d|Y", "d|Z"};
            std::vector<double> values[3];
            for (int axis = 0; axis < 3; ++axis) {
                for (const std::vector<s_bone_t>& frame : frames) {
                    // Each frame has to hold at least nodeCount bones.
                    const s_bone_t& bone = frame[(size_t)n];
                    values[axis].push_back(channel == 0 ? double(bone.pos[axis]) : double(bone.rot[axis]) * kDegreesPerRadian);
                }
                // The first key doubles as the property's own value, with 0 when there are no
                // frames.
                Scene::P(curveNode, components[axis], "Number", "A", {Value::D(values[axis].empty() ? 0.0 : values[axis][0])});
            }
            // New objects move the object list: the curve node is done first.
            for (int axis = 0; axis < 3; ++axis) {
                const int64_t curveId = nextId++;
                s.Curve(curveId, times, values[axis], {0x4}, {0, 0, 0, 0});
                s.OP(curveId, nodeId, components[axis]);
            }
        }
    }
    // Repeats the name and span of the animation stack, so the two must change together.
    Record& take = s.Takes("Take 001").Add("Take", {Value::S("Take 001")});
    take.Add("LocalTime", {Value::L(0), Value::L(stop)});
    take.Add("ReferenceTime", {Value::L(0), Value::L(stop)});
    return s.Binary(7400, false);
}
