/*
 * Runs each of six text encodings over 31 broken, odd or pseudo-random texts, resetting the data
 * model before each one. A read may succeed or fail; a failed one must leave no element, and a
 * tree that was read is also passed to the writer.
 */
#include <random>

#include "importer_testutil.h"

namespace {

class HostileTextTest : public ImporterTest {};

// Broken and odd texts: each importer either reads them or fails cleanly,
// leaving no element of a failed read behind.
TEST_F(HostileTextTest, EveryImporterSurvivesBrokenTexts) {
    // The text with a zero byte is given its length of 16, as the string would otherwise end after
    // "nomip 1".
    std::vector<std::string> texts = {
        "",
        "{",
        "}",
        "\"a\" {",
        "\"a\" { \"b\" \"",
        "patch { include }",
        "entity { \"classname\" \"x\" editor { \"color\" \"1\" } }",
        "frame a 1\nsequence 0\nframe\nframe 1 2 3 4 5 6\nga_frame a b c\n",
        std::string("nomip 1\0nolod 1\n", 16),
        "\"S\" { \"$v\" \"[ 1 2\" \"$w\" \"{\" \"$m\" \"center 1\" }",
        std::string(10000, 'x') + " 1\n",
    };
    // The fixed seed and the plain modulo give the same texts on each run, so a failure can be
    // repeated from the text number in the trace. Lengths run from 0 to 199.
    std::mt19937 random(12345);
    for (int i = 0; i < 20; ++i) {
        std::string bytes(size_t(random() % 200), '\0');
        for (char& c : bytes) c = char(random() % 256);
        texts.push_back(bytes);
    }
    for (const char* encoding : {"kmt", "kmf", "actbusy", "commentary", "tex_kiln1", "mks"}) {
        for (size_t i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(std::string(encoding) + " text " + std::to_string(i));
            ResetDataModel();
            DmFileId_t file = DMFILEID_INVALID;
            CDmElement* root = Load("h.dat", texts[i], encoding, &file);
            if (!root) {
                EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
                continue;
            }
            EXPECT_EQ(root->GetFileId(), file);
            // The result is not checked, because a tree from an odd text may have no written form.
            // The call just has to return.
            bool ok = false;
            Save(encoding, root, &ok);
        }
    }
    // Failed reads must also have ended the data model's unserializing state.
    EXPECT_FALSE(g_pDataModel->IsUnserializing());
}

}  // namespace
