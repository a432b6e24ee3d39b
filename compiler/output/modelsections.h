// The section writers of the model writer. Each appends its records at the
// .mdl cursor, fills the header counts and offsets, adds its names to the
// string table and returns with the cursor past its data, 4-aligned.
#pragma once

#include "compiler/output/modelbuffer.h"
#include "compiler/output/records/studiohdr.h"
#include "compiler/state/compilestate.h"

#include <deque>
#include <string>
#include <vector>

// The vertices of one mesh: indices into its model's vertex list.
struct MeshVertexLayout {
    int material = 0;  // global material (= texture) number
    std::vector<int> vertices;
};

// One model record as laid out in the .mdl and the .vvd.
struct ModelVertexLayout {
    int model = -1;                           // index into g_model, -1 for a blank choice
    const std::vector<s_vertexinfo_t>* vertices = nullptr;  // final-bone vertices
    std::vector<uint32_t> lodMask;            // per vertex: bit k set when LOD k uses it
    int lodCount = 0;
    std::vector<MeshVertexLayout> meshes;
    int firstVertex = 0;                      // in the .vvd vertex array
    int vertexCount = 0;
    std::vector<s_vertexinfo_t> ownVertices;  // when converted from a source
};

struct ModelWriteContext {
    ModelBuffer& mdl;
    ModelBuffer* ani = nullptr;  // null without $animblocksize
    ModelStringTable strings;
    // Positions of the mesh records, in body part / model / mesh order.
    std::vector<int32_t> meshRecords;
    // Models in the order their records were written.
    std::deque<ModelVertexLayout> models;  // stable: layouts point into themselves
    // Sequence order: order[k] is the sequence written at index k.
    std::vector<int> sequenceOrder;
    int animBlockCount = 0;

    studiohdr_t* Header() { return mdl.As<studiohdr_t>(0); }
    studiohdr2_t* Header2() { return mdl.As<studiohdr2_t>(STUDIOHDR2_FILE_OFFSET); }
    // Adds a name whose field lives inside the .mdl.
    void AddName(int32_t record, const void* field, const char* text) {
        strings.Add(record, mdl.PositionOf(field), text);
    }
};

// The steps of the layout, in file order.
void WriteBoneSections(ModelWriteContext& context);
void WriteAnimationSections(ModelWriteContext& context);
void WriteSequenceSections(ModelWriteContext& context);
void WriteModelSections(ModelWriteContext& context);
void WriteTextureSections(ModelWriteContext& context);
void WriteKeyValueSection(ModelWriteContext& context);
void WriteBoneTransformSection(ModelWriteContext& context);
void WriteBoneFlexDriverSection(ModelWriteContext& context);
void WriteBodyGroupPresetSection(ModelWriteContext& context);

// Texture materials after the layout: flags and used from "$clientShader".
void ApplyTextureMaterials(ModelWriteContext& context);

// The vertex file image for the models laid out in `context`.
std::vector<uint8_t> BuildModelVertexFile(const ModelWriteContext& context, int32_t checksum);

// The sequence order kept from the model already on disk.
void LoadPreviousSequenceNames(const char* mdlPath);
// Asks the user to confirm when the new model has fewer sequences than the
// old one; a refusal (or the end of input) is fatal. True when deletion was
// confirmed. Runs before any output file is opened, so that a refusal
// leaves every file of the old model as it was.
bool ConfirmSequenceDeletion();
std::vector<int> BuildSequenceOrder(bool deletionAllowed);
int ReadSequencePromptChar();

// Case-insensitive (ASCII letters only) name order of the bone table by name.
int CompareBoneNames(const char* a, const char* b);
