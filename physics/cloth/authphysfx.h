// The authoring form of one soft body (cloth) and the cloth build context of
// a compile. The cloth commands of the script fill a CAuthPhysFx; when the
// model is written, Compile hands it to FeModelBuilder and writes the
// compiled cloth into the model writer's resource stream.
#pragma once

#include "physics/cloth/femodelwriter.h"
#include "platform/base/logging.h"

#include <cstdint>
#include <string>
#include <vector>

class ClothBuildContext;

// The "AuthPhys" logging channel (registered on first use as well).
LoggingChannelID_t Cloth_RegisterLoggingChannel();

class CAuthPhysFx {
public:
    // Polygon: a triangle repeats its third index as its fourth.
    struct CQuad {
        int32_t nNodes[4] = {0, 0, 0, 0};
        uint32_t nWord = 0;
    };
    struct CSpring {
        uint32_t nNode[2] = {0, 0};  // low 16 bits used
        float flWeight[2] = {1.0f, 1.0f};
        float flStiffness = 0;
        bool useRestLength = false;
        float flRestLength = 0;
        float flRestLengthFactor = 1.0f;
    };
    struct CRod {
        uint32_t nNode[2] = {0, 0};  // low 16 bits used
        float flMinDist = 0;
        float flMaxDist = 0;
        float flRelaxationFactor = 0;
    };
    struct CNode {
        bool hasMass = true;
        bool flag1 = false;
        bool flag2 = true;
        bool flag3 = false;
        bool isVirtual = false;
        bool simulate = false;
        bool flag6 = false;
        bool flag7 = false;
        uint32_t words[3] = {0, 0, 0};  // builder node words 96, 100, 104
        float mass = 1.0f;
        float afterMass = 0;
        int32_t parent = -1;
        float followWeight = 0;
        float nodeScalar = 0;
        float nodeVector[4] = {0, 0, 0, 360.0f};
        bool flag8 = false;
        uint16_t flagMask = 0xFFFF;
        int32_t follow = -1;
        std::string name;
        float position[4] = {0, 0, 0, 0};
        float orientation[4] = {0, 0, 0, 1};
        uint32_t unusedWordA = 0;
        float scalarA = 1.0f;
        float scalarB = 0;
        uint32_t unusedWordB = 0;
    };
    // Two words, a flag byte, five words; the builder keeps the flag byte
    // after the first four of those words.
    struct CFlaggedRecord {
        uint32_t nWord[2] = {0, 0};
        uint8_t nFlag = 0;
        uint32_t nTail[5] = {0, 0, 0, 0, 0};
    };
    // Two 16-bit values (each in a 32-bit word), then three words.
    struct CPairRecord {
        uint32_t nNode[2] = {0, 0};
        uint32_t nWord[3] = {0, 0, 0};
    };

    struct Settings {
        float settingA[2] = {0, 0};
        float block[8] = {};
        float settingAfterBlock = 0;
        float followWeight = 0;
        float settingB[2] = {0, 0};
        float edgeLengthScale = 0;
        int32_t halfSettings[2] = {0, 0};  // low 16 bits used, negative means 0
        uint32_t nodeOverrideA = 0;
        uint32_t nodeOverrideB = 0;
        uint32_t extraWords[4] = {0, 0, 0, 0};
        float finishValue = 0;
        uint32_t extraWord = 0;
        bool flagSoft = false;
        bool perNodeScalars = false;
        bool flagRigid = false;
        bool builderFlags[2] = {false, false};
        bool overrideNodes = false;
        bool flagExtraB = false;
        bool flagExtraA = false;
        bool flagExtraC = false;
        bool builderFlags2[2] = {false, false};  // [0] keeps the node vectors unscaled
        uint16_t extraHalf = 0;
    };

    std::vector<CQuad> quads;
    std::vector<CSpring> springs;
    std::vector<CRod> rods;
    // Source polygons that BuildSimulatedElements rebuilds `quads` from.
    std::vector<CQuad> polygons;
    std::vector<CNode> nodes;
    std::vector<CFlaggedRecord> flaggedRecords;
    std::vector<FeBuilderRecord28> indexedRecords;
    std::vector<FeBuilderRecord32> pairRecords;
    std::vector<FeRecord20> records20;
    std::vector<FeRecord40> records40;
    std::vector<FeRecord24> records24;
    std::vector<CPairRecord> rodFilterRecords;
    std::vector<FeRecord12> records12;
    std::string followBone;
    Settings settings;

    // Index of the first node of that name (unnamed nodes are ""), or -1.
    int FindNodeIndex(const char* name) const;
    // The node of that name, appended with the defaults when missing. The
    // reference is valid until the next node is added.
    CNode& GetOrAddNode(const char* name);

    // Compiles into the stream; context may be null. Never stops the compile.
    FeCompileResult Compile(CResourceStreamFixed& stream, const ClothBuildContext* context);
};

// Settings of a cloth build given by the script (32 bytes).
struct ClothBuildSettings {
    float tolerance = 0.05f;
    uint32_t createRoot = 0;   // non-zero: make sure "$cloth_root" exists
    int32_t integer = 4;
    uint16_t half = 256;       // high byte: fullBuild
    float scale = 1.0f;
    uint32_t words[3] = {0, 0, 0};

    bool FullBuild() const { return (half >> 8) != 0; }
};
static_assert(sizeof(ClothBuildSettings) == 32);

// The one cloth build context of a compile.
class ClothBuildContext {
public:
    explicit ClothBuildContext(CAuthPhysFx* cloth);

    void SetClothBuildSettings(const ClothBuildSettings& newSettings);
    // Rebuilds the cloth's quads from its polygons that touch a node with
    // `simulate` set (the quads stay as they are when it has no polygons).
    void BuildSimulatedElements();

    ClothBuildSettings settings;
    CAuthPhysFx* cloth = nullptr;
    int clothRootIndex = -1;
    std::vector<uint32_t> collectedItems;
    std::vector<bool> simulatedNodes;
};

// The model writer's entry point: compiles the cloth into the stream. A model
// without cloth (null) or a cloth that writes nothing gives written = false.
struct ClothWriteResult {
    bool written = false;
    uint32_t rootOffset = 0;  // from the start of the stream
};
ClothWriteResult WriteClothToStream(CResourceStreamFixed& stream, CAuthPhysFx* cloth, ClothBuildContext* context);
