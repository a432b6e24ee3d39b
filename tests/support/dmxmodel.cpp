/*
 * Turns TQD text into DMX model bytes: the text is parsed into plain node and triangle lists,
 * those become joints, a bind pose, an indexed mesh and face sets in the data model, and the root
 * is serialized. The scaffold functions hold the shared steps, so a caller can also build a
 * different mesh between them. Elements live in process-wide state that is reset at both ends, so
 * the order is begin, edit, end, and one model has to be finished before the next is begun. The
 * scaffold's pointers must not be used once the model has been ended.
 */
#include "support/dmxmodel.h"

#include "compiler/driver/driver.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/dmserializers.h"
#include "dmxformats/dmserializerssystem.h"
#include "elements/scene/dmematerial.h"
#include "elements/scene/joint.h"
#include "elements/scene/mesh.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "foundation/utlbuffer.h"

#include <map>
#include <sstream>
#include <tuple>
#include <vector>

namespace {

// Filled in two steps: the nodes block gives name and parent, the first skeleton frame gives the
// pose. A parent of -1 marks a root.
struct TqdNode {
    std::string name;
    int parent = -1;
    Vector position;
    RadianEuler rotation;
};

// Weights are pairs of node index and weight in file order. That order matters, because the whole
// list is part of the key that decides whether two points are shared.
struct TqdCornerText {
    Vector position, normal;
    float u = 0, v = 0;
    std::vector<std::pair<int, float>> weights;
};

struct TqdTriangle {
    std::string material;
    TqdCornerText corner[3];
};

// Strips one pair of quotes, and only when both are there. The length test keeps a lone quote
// character from counting as its own opening and closing quote.
std::string Unquote(const std::string& word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') return word.substr(1, word.size() - 2);
    return word;
}

// A line-driven state machine: block holds the name of the open section, or is empty between
// sections. Unknown lines between sections, such as a version line, are skipped. The nodes block
// has to come before the skeleton block, since pose rows are matched to nodes already read.
void ParseTqd(const std::string& text, std::vector<TqdNode>& nodes, std::vector<TqdTriangle>& triangles) {
    std::istringstream in(text);
    std::string line;
    std::string block;
    bool firstTime = false;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        // Tested before the block is looked at, so one check closes each kind of section.
        if (first == "end") {
            block.clear();
            continue;
        }
        if (block.empty()) {
            if (first == "nodes" || first == "skeleton" || first == "triangles") block = first;
            continue;
        }
        if (block == "nodes") {
            TqdNode node;
            std::string name;
            // The leading id on the line is not kept: a node's index is its place in the list, so
            // ids must run 0, 1, 2 in file order for poses, parents and weights to match.
            words >> name >> node.parent;
            node.name = Unquote(name);
            nodes.push_back(node);
        } else if (block == "skeleton") {
            if (first == "time") {
                int time = 0;
                words >> time;
                // Rows count only while the last time line was 0. With frames 0, 1 and 2 the rows
                // of frames 1 and 2 are passed over, so the reference pose is not overwritten by
                // animation.
                firstTime = time == 0;
                continue;
            }
            if (!firstTime) continue;
            const int index = std::stoi(first);
            if (index < 0 || index >= (int)nodes.size()) continue;
            TqdNode& node = nodes[(size_t)index];
            words >> node.position.x >> node.position.y >> node.position.z >> node.rotation.x >> node.rotation.y >>
                node.rotation.z;
        } else if (block == "triangles") {
            TqdTriangle triangle;
            // The whole line is the name, not just its first word, so names with spaces survive.
            // Trailing carriage returns and spaces are cut, or the same material could appear
            // under two names.
            triangle.material = line;
            while (!triangle.material.empty() && (triangle.material.back() == '\r' || triangle.material.back() == ' '))
                triangle.material.pop_back();
            // Reads the three corner lines here, so the outer loop sees just the material line of
            // each triangle.
            for (TqdCornerText& c : triangle.corner) {
                std::getline(in, line);
                std::istringstream corner(line);
                int parent = 0, count = 0;
                corner >> parent >> c.position.x >> c.position.y >> c.position.z >> c.normal.x >> c.normal.y >>
                    c.normal.z >> c.u >> c.v;
                // The weight list is optional. A row that stops after u and v fails this read and
                // is bound fully to its parent node. A row ending in "2 0 0.75 1 0.25" gives node
                // 0 a weight of 0.75 and node 1 a weight of 0.25, and its parent column is then
                // ignored.
                if (corner >> count) {
                    for (int k = 0; k < count; ++k) {
                        int bone = 0;
                        float weight = 0;
                        corner >> bone >> weight;
                        c.weights.emplace_back(bone, weight);
                    }
                } else {
                    c.weights.emplace_back(parent, 1.0f);
                }
            }
            triangles.push_back(triangle);
        }
    }
}

// Gives equal keys one dense index in order of first use. A new key gets the table's size before
// insertion, so a caller that keeps a parallel list sees that the key is new when the result
// equals the list's length.
template <class Key>
int IndexOf(std::map<Key, int>& table, const Key& key) {
    auto found = table.find(key);
    if (found != table.end()) return found->second;
    const int index = (int)table.size();
    table.emplace(key, index);
    return index;
}

using Vec3Key = std::tuple<float, float, float>;
// A tuple supplies the ordering that std::map needs. Comparison is exact, with no tolerance, so
// points that differ in the last bit stay separate.
Vec3Key KeyOf(const Vector& v) { return {v.x, v.y, v.z}; }

}  // namespace

// The text is parsed into plain structs before the data model is touched, so the reset in
// BeginDmxModel can't affect them. Returns an empty string when serializing fails.
std::string MakeDmxModelFromTqd(const std::string& tqdText, const char* encoding,
                                const std::vector<std::string>& makefileSources) {
    std::vector<TqdNode> nodes;
    std::vector<TqdTriangle> triangles;
    ParseTqd(tqdText, nodes, triangles);

    const DmxModelScaffold scaffold = BeginDmxModel("generated.dmx");
    const DmFileId_t file = scaffold.file;
    CDmElement* root = scaffold.root;
    CDmeDag* skeleton = scaffold.skeleton;
    CDmeModel* model = scaffold.model;
    CDmeTransformList* bind = CreateTypedElement<CDmeTransformList>("bind", file);
    model->AddBaseState(bind);
    if (!makefileSources.empty()) {
        CDmElement* makefile = CreateElementByTypeName<CDmElement>("DmeMakefile", "makefile", file);
        CDmAttribute* list = makefile->FindTypedAttribute("sources", AT_ELEMENT_ARRAY);
        // Uses the array attribute if the element type already provides it and creates it
        // otherwise.
        CDmArrayRef<DmElementHandle_t> sources(list ? list : makefile->CreateAttribute("sources", AT_ELEMENT_ARRAY));
        for (const std::string& name : makefileSources)
            sources.AddToTail(CreateElementByTypeName<CDmElement>("DmeSource", name.c_str(), file)->GetHandle());
        root->SetValueElement("makefile", makefile);
    }

    // Runs parallel to nodes, so a weight's node index is also the joint's index in the model.
    std::vector<CDmeJoint*> joints;
    for (const TqdNode& node : nodes) {
        CDmeJoint* joint = CreateTypedElement<CDmeJoint>(node.name.c_str(), file);
        CDmeTransform* transform = CreateTypedElement<CDmeTransform>(node.name.c_str(), file);
        Quaternion q;
        RadianEuler_ToQuat(node.rotation, q);
        transform->SetPosition(node.position);
        transform->SetOrientation(q);
        joint->SetTransform(transform);
        // The bind pose gets its own transform with the same values instead of sharing the joint's
        // element. Transforms are added in joint order, which keeps the two lists matched by
        // index.
        CDmeTransform* bound = CreateTypedElement<CDmeTransform>(node.name.c_str(), file);
        bound->SetPosition(node.position);
        bound->SetOrientation(q);
        bind->AddTransform(bound);
        model->AddJoint(joint);
        joints.push_back(joint);
        // Only joints made so far can be found here, so a parent must be listed before its
        // children. A parent of -1, or an index past those already made, puts the joint directly
        // below the skeleton.
        if (node.parent >= 0 && node.parent < (int)joints.size())
            joints[(size_t)node.parent]->AddChild(joint);
        else
            skeleton->AddChild(joint);
    }

    // Values shared by equal corners; a position value also carries its
    // weights, so equal points with other weights stay apart.
    using PositionKey = std::tuple<float, float, float, std::vector<std::pair<int, float>>>;
    std::map<PositionKey, int> positionIndex;
    std::map<Vec3Key, int> normalIndex;
    std::map<std::pair<float, float>, int> uvIndex;
    std::map<std::tuple<int, int, int>, int> vertexIndex;
    std::vector<int> positionOfVertex, normalOfVertex, uvOfVertex;
    std::map<std::string, std::vector<int>> facesOfMaterial;
    std::vector<std::string> materialOrder;
    std::vector<Vector> positions, normals;
    std::vector<Vector2D> uvs;
    // Parallel to positions: entry p holds the weights of position p.
    std::vector<std::vector<std::pair<int, float>>> weightsOfPosition;
    for (const TqdTriangle& triangle : triangles) {
        // The map sorts by name, so the order of first appearance is kept apart. The test must
        // come before the lookup below, which inserts the name.
        if (!facesOfMaterial.count(triangle.material)) materialOrder.push_back(triangle.material);
        std::vector<int>& faces = facesOfMaterial[triangle.material];
        for (const TqdCornerText& c : triangle.corner) {
            const int p = IndexOf(positionIndex, PositionKey{c.position.x, c.position.y, c.position.z, c.weights});
            if (p == (int)positions.size()) {
                positions.push_back(c.position);
                weightsOfPosition.push_back(c.weights);
            }
            const int n = IndexOf(normalIndex, KeyOf(c.normal));
            if (n == (int)normals.size()) normals.push_back(c.normal);
            const int t = IndexOf(uvIndex, std::make_pair(c.u, c.v));
            if (t == (int)uvs.size()) uvs.push_back(Vector2D(c.u, c.v));
            // A vertex is a distinct triple of value indices. Two triangles forming a flat quad
            // with one normal have six corners but four vertices, giving the faces 0, 1, 2, -1, 0,
            // 2, 3, -1.
            const int v = IndexOf(vertexIndex, std::make_tuple(p, n, t));
            if (v == (int)positionOfVertex.size()) {
                positionOfVertex.push_back(p);
                normalOfVertex.push_back(n);
                uvOfVertex.push_back(t);
            }
            faces.push_back(v);
        }
        // A -1 ends each face in the index list.
        faces.push_back(-1);
    }

    CDmeMesh* mesh = nullptr;
    CDmeVertexData* vd = AddDmxMesh(scaffold, "body", &mesh);
    const int vertexCount = (int)positionOfVertex.size();
    vd->AddVertices(vertexCount);
    // Stores a field as its distinct values plus one index per vertex, so count may be smaller
    // than vertexCount. The vertices must have been added before this runs.
    auto fill = [&](int field, DmAttributeType_t type, int count, const void* data, const std::vector<int>& indices) {
        vd->AddFieldValues(field, count);
        vd->SetFieldValues(field, 0, count, type, data);
        vd->SetFieldIndices(field, 0, vertexCount, indices.data());
    };
    fill(vd->CreateStandardField(FIELD_POSITION), AT_VECTOR3, (int)positions.size(), positions.data(),
         positionOfVertex);
    fill(vd->CreateStandardField(FIELD_NORMAL), AT_VECTOR3, (int)normals.size(), normals.data(), normalOfVertex);
    fill(vd->CreateStandardField(FIELD_TEXCOORD), AT_VECTOR2, (int)uvs.size(), uvs.data(), uvOfVertex);
    // TQD's v runs the other way.
    vd->SetFlipVCoordinates(true);

    // Each position gets the same number of joint slots, taken from the longest weight list and at
    // least 1. With lists of one and three weights the count is 3, and the short list is padded
    // with joint 0 at weight 0, which adds no influence.
    int jointCount = 1;
    for (const auto& w : weightsOfPosition) jointCount = std::max(jointCount, (int)w.size());
    std::vector<float> jointWeights;
    std::vector<int> jointIndices;
    for (const auto& w : weightsOfPosition) {
        for (int k = 0; k < jointCount; ++k) {
            jointWeights.push_back(k < (int)w.size() ? w[(size_t)k].second : 0.0f);
            jointIndices.push_back(k < (int)w.size() ? w[(size_t)k].first : 0);
        }
    }
    int weightsField = -1, indicesField = -1;
    vd->CreateJointFields(weightsField, indicesField);
    vd->SetValueInt("jointCount", jointCount);
    // Joint data is laid out per position value, not per vertex, so no indices are set: slot k of
    // position p lies at p * jointCount + k. The jointCount stored above must agree with that
    // stride.
    vd->AddFieldValues(weightsField, (int)jointWeights.size());
    vd->SetFieldValues(weightsField, 0, (int)jointWeights.size(), AT_FLOAT, jointWeights.data());
    vd->AddFieldValues(indicesField, (int)jointIndices.size());
    vd->SetFieldValues(indicesField, 0, (int)jointIndices.size(), AT_INT, jointIndices.data());

    for (const std::string& name : materialOrder) {
        CDmeFaceSet* faceSet = CreateTypedElement<CDmeFaceSet>(name.c_str(), file);
        CDmeMaterial* material = CreateTypedElement<CDmeMaterial>(name.c_str(), file);
        material->SetMaterialName(name.c_str());
        faceSet->SetMaterial(material);
        const std::vector<int>& faces = facesOfMaterial[name];
        faceSet->EditFaces().CopyArray(faces.data(), (int)faces.size());
        mesh->AddFaceSet(faceSet);
    }

    return EndDmxModel(scaffold, encoding);
}

// The name only identifies the file inside the data model; nothing is written to disk here. The
// reset comes before any element is made, so the new model starts without leftovers.
DmxModelScaffold BeginDmxModel(const char* fileName) {
    Driver_RegisterLibraries();
    ResetProcessState();
    // The encodings and the format updaters, so the header carries the
    // current version of "model".
    InstallDmxSerializers();
    g_pDmSerializersSystem->Init();
    DmxModelScaffold scaffold;
    scaffold.file = g_pDataModel->FindOrCreateFileId(fileName);
    scaffold.root = CreateElementByTypeName<CDmElement>("DmElement", "root", scaffold.file);
    scaffold.skeleton = CreateTypedElement<CDmeDag>("skeleton", scaffold.file);
    scaffold.skeleton->SetTransform(CreateTypedElement<CDmeTransform>("skeleton", scaffold.file));
    scaffold.model = CreateTypedElement<CDmeModel>("model", scaffold.file);
    scaffold.model->SetTransform(CreateTypedElement<CDmeTransform>("model", scaffold.file));
    // Serializing starts at the root, so the skeleton and the model have to be attached to it to
    // reach the output.
    scaffold.root->SetValueElement("skeleton", scaffold.skeleton);
    scaffold.root->SetValueElement("model", scaffold.model);
    return scaffold;
}

// The mesh hangs below the model as the shape of its own dag. One vertex data element serves as
// base, current and bind state, so fields filled through the returned pointer are the bind
// geometry. The mesh itself is handed back only if meshOut is given.
CDmeVertexData* AddDmxMesh(const DmxModelScaffold& scaffold, const char* name, CDmeMesh** meshOut) {
    CDmeDag* dag = CreateTypedElement<CDmeDag>(name, scaffold.file);
    dag->SetTransform(CreateTypedElement<CDmeTransform>(name, scaffold.file));
    CDmeMesh* mesh = CreateTypedElement<CDmeMesh>(name, scaffold.file);
    dag->SetShape(mesh);
    scaffold.model->AddChild(dag);
    CDmeVertexData* vd = CreateTypedElement<CDmeVertexData>("bind", scaffold.file);
    mesh->AddBaseState(vd);
    mesh->SetCurrentState(vd);
    mesh->SetBindState(vd);
    if (meshOut) *meshOut = mesh;
    return vd;
}

std::string EndDmxModel(const DmxModelScaffold& scaffold, const char* encoding) {
    const bool binary = std::string(encoding) == "binary";
    // Any encoding other than exactly "binary" gets a text-mode buffer.
    CUtlBuffer buffer(0, 0, binary ? 0 : CUtlBuffer::TEXT_BUFFER);
    std::string bytes;
    if (g_pDmSerializers->Serialize(buffer, encoding, "model", scaffold.root->GetHandle()))
        bytes.assign(static_cast<const char*>(buffer.Base()), (size_t)buffer.TellMaxPut());
    // Must follow the serializing, which still needs the root. The bytes are already copied into a
    // string of their own.
    ResetProcessState();
    return bytes;
}
