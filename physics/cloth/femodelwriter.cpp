/*
 * Turns a finished builder into one block of bytes: the root goes first, then the lists it refers
 * to, then the control names. Scalars and solver words are copied straight into the root. Each
 * filled list becomes a block in the stream, and its header in the root gets an element count and
 * an offset measured from the header itself. The root is held by reference from start to end, so
 * the stream must not move its bytes while later blocks are handed out.
 */
#include "physics/cloth/femodelwriter.h"

#include <cstring>
#include <vector>

namespace {

// One pair from the flat treeChildren list, so that the array header counts pairs and not single
// indices.
struct FeTreeChildren {
    uint16_t nChild[2];
};
static_assert(sizeof(FeTreeChildren) == 4);

// Byte distance between two addresses in the same stream; it is negative when the target lies
// before the source.
int32_t SelfRelative(const void* from, const void* to) {
    return static_cast<int32_t>(static_cast<const uint8_t*>(to) - static_cast<const uint8_t*>(from));
}

// An empty list allocates nothing, not even alignment padding.
template <class T>
void WriteArray(CResourceStream& stream, FeArrayHeader& header, const T* elements, size_t count) {
    // The header is left untouched here, so an empty list keeps the count and offset that the root
    // had when it was allocated.
    if (count == 0 || elements == nullptr) return;
    CLockedResource<T> block = stream.Allocate<T>(static_cast<uint32_t>(count));
    if (!block) return;
    std::memcpy(static_cast<void*>(block.pointer), elements, count * sizeof(T));
    // The base is the header, not the start of the stream: a header at byte 100 whose block starts
    // at byte 560 stores 460. Moving a header on its own would therefore break its reference.
    header.offset = SelfRelative(&header, block.pointer);
    header.count = block.count;
}

template <class T>
void WriteArray(CResourceStream& stream, FeArrayHeader& header, const std::vector<T>& list) {
    WriteArray(stream, header, list.data(), list.size());
}

// Copies the bits without converting the value, so 1.0f becomes 0x3F800000 and not 1.
uint32_t Word(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

}  // namespace

FeCompileResult WriteFeModel(CResourceStream& stream, const FeModelBuilder& builder) {
    // Allocated before anything else so that the root sits ahead of its arrays and can be filled
    // in while they are written.
    CLockedResource<FeModelRoot> allocated = stream.Allocate<FeModelRoot>(1);
    FeModelRoot& root = *allocated.pointer;
    const FeModelScalars& model = builder.model;
    const FeSolverSettings& settings = builder.settings;

    root.nStaticNodeFlags = model.staticNodeFlags;
    root.nDynamicNodeFlags = model.dynamicNodeFlags;
    root.flLocalForce = model.localForce;
    root.flLocalRotation = model.localRotation;
    root.nNodeCount = model.nodeCount;
    root.nStaticNodes = model.staticNodes;
    root.nControlNodes = model.controlNodes;
    root.nTriGroups2 = model.triGroups2;
    root.nTriGroups1 = model.triGroups1;
    root.nQuadGroups2 = model.quadGroups2;
    root.nQuadGroups1 = model.quadGroups1;
    root.nQuads2 = model.quads2;
    root.nQuads1 = model.quads1;
    root.nTreeDepth = model.treeDepth;
    // This counts the groups themselves; the node indices of the groups are written separately
    // from nodeGroupList.
    root.nNodeGroupCount = static_cast<uint16_t>(builder.nodeGroups.size());

    // The 14 solver words: edge length, follow node, the two leading
    // settings, seven words of the settings block, the setting after it, the
    // block's last word and the follow weight.
    uint32_t* out = root.solverSettings;
    *out++ = Word(settings.edgeLengthSqr);
    *out++ = static_cast<uint32_t>(settings.followNode);
    *out++ = Word(settings.settingA1);
    *out++ = Word(settings.settingA0);
    // Only block[0] to block[6] go here. block[7] follows settingAfterBlock, so the order in the
    // root differs from that of FeSolverSettings.
    for (int i = 0; i < 7; ++i) *out++ = Word(settings.block[i]);
    *out++ = Word(settings.settingAfterBlock);
    *out++ = Word(settings.block[7]);
    *out++ = Word(settings.followWeight);
    // The two halves swap places: half92 comes first in the root and half90 second.
    root.nSetting528 = settings.half92;
    root.nSetting530 = settings.half90;

    // The flat list holds two entries per record, so {4, 5, 6, 7} becomes {4, 5} and {6, 7}. The
    // division rounds down, which leaves out an unpaired last entry.
    std::vector<FeTreeChildren> children(builder.treeChildren.size() / 2);
    for (size_t i = 0; i < children.size(); ++i) {
        children[i].nChild[0] = builder.treeChildren[2 * i];
        children[i].nChild[1] = builder.treeChildren[2 * i + 1];
    }

    // The allocation order fixes the byte layout of the compiled cloth.
    WriteArray(stream, root.simdQuads, builder.simdQuads);
    WriteArray(stream, root.simdTris, builder.simdTris);
    WriteArray(stream, root.simdSprings, builder.simdSprings);
    WriteArray(stream, root.simdRods, builder.simdRods);
    // A null list of length zero takes no bytes and marks the place of its array in the order; the
    // later calls of this form do the same.
    WriteArray(stream, root.builderRecords192, static_cast<const FeSimdRecord192*>(nullptr), 0);
    WriteArray(stream, root.workRecords64, static_cast<const FeSimdRecord64*>(nullptr), 0);
    WriteArray(stream, root.quads, builder.quads);
    WriteArray(stream, root.virtualParents, builder.virtualParents);
    WriteArray(stream, root.virtualRanges, builder.virtualRanges);
    WriteArray(stream, root.springs, builder.springs);
    WriteArray(stream, root.builderRecords40, static_cast<const FeRecord40*>(nullptr), 0);
    WriteArray(stream, root.nodeGroups, builder.nodeGroupList);
    WriteArray(stream, root.rods, builder.rods);
    WriteArray(stream, root.springs2, static_cast<const FeSpring*>(nullptr), 0);
    WriteArray(stream, root.simdSprings2, static_cast<const FeSimdSpring*>(nullptr), 0);
    WriteArray(stream, root.ctrlTransforms, builder.ctrlTransforms);
    WriteArray(stream, root.followNodes, builder.followers);
    WriteArray(stream, root.workRecords24A, static_cast<const FeRecord24*>(nullptr), 0);
    WriteArray(stream, root.workRecords24B, static_cast<const FeRecord24*>(nullptr), 0);
    WriteArray(stream, root.dynNodeScalars, builder.dynNodeScalars);
    WriteArray(stream, root.dynNodeScalarsB, builder.dynNodeScalarsB);
    WriteArray(stream, root.dynNodeScalarsA, builder.dynNodeScalarsA);
    WriteArray(stream, root.workRecords8, static_cast<const FeRecord8*>(nullptr), 0);
    root.nReservedCount50 = 0;
    WriteArray(stream, root.workRecords12, builder.records12);
    WriteArray(stream, root.inputRecords20, builder.inputRecords20);
    WriteArray(stream, root.inputRecords40, builder.inputRecords40);
    WriteArray(stream, root.inputRecords24, builder.inputRecords24);
    WriteArray(stream, root.treeChildren, children);
    WriteArray(stream, root.treeParents, builder.treeParents);
    WriteArray(stream, root.treeFlags, builder.treeFlags);
    WriteArray(stream, root.workList16, static_cast<const uint16_t*>(nullptr), 0);
    WriteArray(stream, root.builderList16, static_cast<const uint16_t*>(nullptr), 0);
    WriteArray(stream, root.builderRecords16, builder.rodFilterRecords);
    WriteArray(stream, root.nodeWords, builder.nodeWords);
    WriteArray(stream, root.nodeVectors, builder.nodeVectors);
    WriteArray(stream, root.nodeInvMasses, builder.nodeInvMasses);
    WriteArray(stream, root.ctrlHash, builder.ctrlHashes);

    // Each name offset is relative to its own element.
    const size_t controls = builder.ctrlNames.size();
    if (controls != 0) {
        // The whole offset table is reserved before the first string, so the table stays
        // contiguous and the texts follow it.
        CLockedResource<int32_t> names = stream.Allocate<int32_t>(static_cast<uint32_t>(controls));
        root.ctrlName.offset = SelfRelative(&root.ctrlName, names.pointer);
        root.ctrlName.count = names.count;
        for (uint32_t i = 0; i < names.count; ++i) {
            CLockedResource<char> text = stream.WriteString(builder.ctrlNames[i]);
            // A control without a name, or with an empty one, stores 0. Otherwise the base is this
            // entry: entry 2 of a table at byte 400 sits at 408, and a text at byte 420 gives it
            // 12.
            names[i] = text ? SelfRelative(&names[i], text.pointer) : 0;
        }
    }
    return {&root, 1};
}
