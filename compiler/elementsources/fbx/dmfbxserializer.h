// Turns one FBX file into an element tree in a new file id: a model with the
// node hierarchy, meshes with bind data and face sets, skin weights and
// blend-shape delta states, and (on request) the first stack's animation.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "datamodel/attributetypes.h"
#include "datamodel/dmhandles.h"
#include "platform/fbx/fbx_sdk.h"

class CDmElement;
class CDmeDag;
class CDmeModel;
class CDmeMesh;
class CDmeVertexData;
class CDmeChannelsClip;
template <class T>
class CDmeTypedLogLayer;

// FbxNode -> the dag made for it, alive for one read. A hash: the tree stays
// correct past any node count.
using FbxNodeMap = std::unordered_map<const FbxNode*, DmElementHandle_t>;

// A walk below this many levels stops (the file layer caps its tree alike).
constexpr int kMaxFbxNodeDepth = 4096;
// Takes of more frames than this are not sampled.
constexpr int64_t kMaxFbxAnimationFrames = 5000;

struct FbxChannelRecord;

class CDmFbxSerializer {
public:
    virtual ~CDmFbxSerializer() = default;

    int verbosity = 0;
    bool combinationShapes = false;
    bool animationOnly = false;
    bool modelIsRoot = false;
    int upAxis = 2;
    int frontVector = 2;
    int coordSystem = 0;
    float scale = 1.0f;
    // Samples the first stack into clip "anim" after the meshes as well.
    bool importAnimation = false;

    // The root element of a new file id, or null (the id is then removed).
    CDmElement* ReadFbx(const char* path);
    FbxScene* LoadScene(const char* path, FbxTime::EMode& timeMode);

    // Node hierarchy.
    void ConvertNode(FbxNodeMap& map, CDmeModel* model, CDmeDag* parent, FbxNode* node, bool animationOnly, int depth);
    CDmeDag* CreateDagForNode(CDmeDag* parent, FbxNode* node, const char* typeName, FbxMatrix* geometric);

    // Mesh and face sets.
    CDmeMesh* ConvertMesh(CDmeDag* dag, FbxNode* node, const FbxMatrix& geometric);
    void BuildFaceSets(std::vector<int>& faceSetIndices, CDmeMesh* mesh, FbxMesh* fbxMesh);

    // Skin weights and blend shapes.
    void ImportSkinWeightsInTree(FbxNodeMap& map, CDmeModel* model, FbxNode* node, int depth = 0);
    void ImportSkinWeights(CDmeDag* dag, FbxNodeMap& map, CDmeModel* model, FbxNode* node);
    void ImportBlendShapesInTree(FbxNodeMap& map, CDmElement* root, FbxNode* node, int depth = 0);
    void ImportBlendShapes(CDmeDag* dag, CDmElement* root, FbxNode* node);

    // Animation.
    void ImportAnimation(CDmElement* root, CDmeModel* model, FbxNodeMap& map, FbxScene* scene, FbxNode* fbxRoot,
                         FbxTime::EMode timeMode);
    void CollectFlexSliders(FbxAnimLayer* layer, std::vector<FbxChannelRecord*>& records, CDmeChannelsClip* clip,
                            FbxNodeMap& map, FbxNode* node, int depth = 0);
    void CollectNodeChannels(FbxAnimLayer* layer, std::vector<FbxChannelRecord*>& records, CDmeChannelsClip* clip,
                             FbxNodeMap& map, FbxNode* node, FbxChannelRecord* parent, int depth = 0);

private:
    // Each mesh node's geometric matrix, for the blend-shape points.
    std::unordered_map<const FbxNode*, FbxMatrix> m_GeometricMatrices;
    // The model's closing axis conversion turns its top transforms only; the
    // keys of the top nodes take the same turn when they are sampled, so
    // that bind pose and animation stay in one frame.
    bool m_ConvertTopKeys = false;
    float m_TopKeyConversion[3][4] = {};
};

// Records a message once per file (case-insensitive) in the root's
// "conversionErrors" and prints it.
void AddConversionError(DmFileId_t fileId, const char* message);

// The text after the last ':' when something follows it, else the text.
std::string StripNamespace(const char* text);
std::string GetFbxNodeName(const FbxObject* object);
// The text after the last '.' unless a separator follows it.
std::string StripFbxExtensionPrefix(const std::string& name);
// Looks a node up; null when the walk skipped it.
CDmeDag* FindMappedDag(const FbxNodeMap& map, const FbxNode* node);
// A rotation and translation as a world matrix, through Euler angles as the
// node walk and the animation sampling both build it.
struct Quaternion;
struct Vector;
struct matrix3x4_t;
void WorldMatrixOfFbxRotation(const Quaternion& q, const Vector& t, matrix3x4_t& out);

// Skin-weight normalisation: 0 fine, 1 more than 3, 2 zero total, 3 negative.
struct FbxSkinWeight {
    int joint;
    float weight;
};
int NormalizeSkinWeights(std::vector<FbxSkinWeight>& weights);

bool GetFbxMaterialPath(std::string& out, FbxSurfaceMaterial* material, std::vector<std::string>& messages);
bool GetFbxTextureFileName(std::string& out, FbxFileTexture* texture);
