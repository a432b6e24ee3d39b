// Sequence order kept from the model already on disk: game code may refer to
// sequences by index, so a recompile keeps every surviving name at its old
// index; new sequences fill the free indices and deleting sequences needs
// the user's confirmation.
#include "bones/studiohdr_view.h"
#include "compiler/output/modelsections.h"
#include "compiler/output/modelwriter.h"
#include "foundation/cmdlib.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int ReadStandardInput() { return std::getchar(); }
// Never null: the setter below turns a null into the standard reader, so it can be called without
// a test.
int (*s_promptInput)() = ReadStandardInput;

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
// The C library is used only while no engine file system is set.
bool FileExists(const char* path) {
    if (IFileSystem* fileSystem = g_pFullFileSystem) {
        FileHandle_t file = fileSystem->Open(path, "rb", nullptr);
        if (file == FILESYSTEM_INVALID_HANDLE) return false;
        fileSystem->Close(file);
        return true;
    }
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The sequence labels of an untrusted model image; false when the file does
// not validate or has include models (its sequences are not all its own).
bool ReadSequenceLabels(const void* data, int size, std::vector<std::string>& labels) {
    CStudioHdr model(data, size_t(size));
    if (!model.IsValid() || model.GetRenderHdr()->numincludemodels != 0) return false;
    // Labels are gathered here first, so a missing label halfway through leaves the caller's list
    // as it was.
    std::vector<std::string> found;
    for (int i = 0; i < model.GetNumSeq(); ++i) {
        const char* label = model.pSeqLabel(i);
        if (!label) return false;
        // Copies the text, because the caller frees the image that the label points into.
        found.emplace_back(label);
    }
    Msg("   Found %i preexisting sequences.\n", model.GetNumSeq());
    labels = std::move(found);
    return true;
}

}  // namespace

void SetSequencePromptInput(int (*readChar)()) { s_promptInput = readChar ? readChar : ReadStandardInput; }

int ReadSequencePromptChar() { return s_promptInput(); }

// Has to run before the two functions below, which compare the current sequences with the names
// stored here. The list is cleared first, so after a missing or unreadable file it is empty and
// the order stays as declared.
void LoadPreviousSequenceNames(const char* mdlPath) {
    CompileState& state = g_compileState;
    state.previousSequenceNames.clear();
    if (!FileExists(mdlPath)) {
        if (state.errorOnSequenceRemappingFailure) {
            MdlError("This model requires a sequence remapping match. Please sync to the latest model on disk "
                     "before recompiling.\n");
        }
        return;
    }
    Msg("Loading preexisting model: %s\n", mdlPath);
    void* data = nullptr;
    const int size = CmdLib_ReadWholeFile(mdlPath, &data);
    // An empty or unread file never reaches the parser.
    const bool read = size > 0 && ReadSequenceLabels(data, size, state.previousSequenceNames);
    CmdLib_FreeFileBuffer(data);
    if (read) return;
    if (state.modelHasNoSequences) return;
    if (!state.errorOnSequenceRemappingFailure) {
        Msg("Zero-size file or no sequences.\n");
        return;
    }
    MdlError("Zero-size file or no sequences. This model requires a sequence remapping match.\n");
}

// False means there was nothing to confirm, not that the user refused; a refusal ends in MdlError.
bool ConfirmSequenceDeletion() {
    const CompileState& state = g_compileState;
    if (size_t(state.sequences.Count()) >= state.previousSequenceNames.size()) return false;
    Msg("\n");
    Msg("This model has fewer sequences than its predecessor.\nPlease confirm sequence deletion: [y/n] ");
    // The end of the input answers "n": nobody is there to confirm.
    int answer;
    // Other characters, such as the newline after an earlier answer, are skipped.
    do {
        answer = ReadSequencePromptChar();
    } while (answer != 'y' && answer != 'n' && answer != EOF);
    if (answer != 'y') MdlError("Model contains fewer sequences than its predecessor!\n");
    return true;
}

// Entry i of the result is the current number of the sequence to be written at index i. With
// previous names idle, walk, run and current run, idle, jump, the map becomes 1, 2, 0: idle and
// run keep indices 0 and 2, and jump takes the index of walk.
std::vector<int> BuildSequenceOrder(bool deletionAllowed) {
    const CompileState& state = g_compileState;
    const std::vector<std::string>& previous = state.previousSequenceNames;
    const int count = state.sequences.Count();
    std::vector<int> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = i;
    if (previous.empty()) return order;

    Msg("Building sequence index remapping table...\n");
    std::vector<int> map(std::max(previous.size(), size_t(count)), -1);
    std::vector<int> queue;
    for (int i = 0; i < count; ++i) {
        const char* name = state.sequences[i].name;
        int found = -1;
        for (size_t k = 0; k < previous.size(); ++k) {
            // The second test gives duplicate names separate old slots; without it the later one
            // would replace the earlier.
            if (previous[k] == name && map[k] == -1) {
                found = int(k);
                break;
            }
        }
        if (found >= 0) {
            map[size_t(found)] = i;
            continue;
        }
        if (size_t(i) < previous.size()) {
            Msg("  Found new sequence \"%s\" using index of old sequence \"%s\".\n", name, previous[size_t(i)].c_str());
        } else {
            Msg("  Found new sequence \"%s\".\n", name);
        }
        queue.push_back(i);
    }
    // New sequences are placed only after every surviving name has claimed its slot, so they
    // cannot take an index that a later name still needs.
    for (int sequence : queue) {
        for (int& entry : map) {
            if (entry == -1) {
                entry = sequence;
                break;
            }
        }
    }
    bool reorder = false;
    // A slot still free at this point is a deleted sequence. Erasing it moves later sequences
    // down, so i stays put to test the entry that moved in. With previous a, b, c and current c,
    // a, the map 1, -1, 0 becomes 1, 0, -1, and c moves from index 2 to 1.
    for (int i = 0; i < count;) {
        if (map[size_t(i)] == -1) {
            if (!deletionAllowed) MdlError("Failed to reorder sequence indices.\n");
            map.erase(map.begin() + i);
            // Keeps the map's length, so the index stays in range for the rest of the loop.
            map.push_back(-1);
            continue;
        }
        if (map[size_t(i)] != i) reorder = true;
        ++i;
    }
    Msg(reorder ? "Sequence indices need re-ordering.\n" : "No re-ordering required.\n");
    for (int i = 0; i < count; ++i) order[size_t(i)] = map[size_t(i)];
    return order;
}
