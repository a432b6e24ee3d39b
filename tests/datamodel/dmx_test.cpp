/*
 * Writes element trees in the binary and the two keyvalues2 encodings, reads them back and
 * compares contents, references, ids and, for binary, exact bytes. BuildFixture makes one tree
 * that the round-trip, damage and copy tests share; the other tests build small files by hand to
 * pin down the byte layout, count checks, references between files and id clashes. The tests work
 * on the global data model, so which files are loaded at the moment of a read, and how many ids
 * were drawn before it, are part of each setup. The number of allocated elements serves as the
 * measure of whether a failed read left anything behind.
 */
#include <cstring>
#include <string>
#include <vector>

#include "datamodel/dmarray.h"
#include "dmxtestutil.h"
#include "foundation/uuid.h"

namespace {

// Adds no attributes of its own; it gives the fixture an element whose type name differs from
// DmElement, so a reader that lost the type would be noticed.
class CDmeDmxTestThing : public CDmElement {
    DECLARE_ELEMENT(CDmeDmxTestThing, CDmElement)
};

constexpr const char* kFileA = "/tmp/dmxtest/a.dmx";
constexpr const char* kFileB = "/tmp/dmxtest/b.dmx";
// The letters after an escape name it: \f is followed by "ff", \a by "bel". The single-character
// escapes take none of those letters with them.
const char kEveryEscape[] = "line\nfeed\ttab\vvt\bbs\rcr\fff\abel\\back?q'apos\"quote";

// Creates the array attribute if needed (the true argument) and appends the values in order.
// ASSERT_TRUE returns from this helper alone, so the caller goes on after a failure, and the
// return type has to stay void.
template <class T>
void AddArray(CDmElement* e, const char* name, std::initializer_list<T> values) {
    CDmArrayRef<T> array;
    array.InitFromElement(e, name, true);
    ASSERT_TRUE(array.IsValid()) << name;
    for (const T& v : values) array.AddToTail(v);
}

// Fills the 16 floats in storage order in steps of 0.25: base -2 gives -2.0, -1.75 and so on up to
// 1.75. For the small bases used here these values are exact in binary floating point, so no
// rounding enters when they are set.
KMatrix TestMatrix(float base) {
    KMatrix m;
    float* f = &m.m[0][0];
    for (int i = 0; i < 16; ++i) f[i] = base + 0.25f * float(i);
    return m;
}

// Byte i is i * 7 + seed, cut to 8 bits: with seed 3, byte 36 is 255 and byte 37 is 262 - 256 = 6.
// As 7 is odd, any 256 bytes in a row hold every byte value, so the 300-byte block contains zeros,
// quotes and line breaks too.
CUtlBinaryBlock TestBlock(int length, int seed) {
    CUtlBinaryBlock block;
    block.SetLength(length);
    for (int i = 0; i < length; ++i) static_cast<unsigned char*>(block.Get())[i] = (unsigned char)(i * 7 + seed);
    return block;
}

}  // namespace

// Makes the type name known to the data model; BuildFixture creates its child by that name.
IMPLEMENT_ELEMENT_FACTORY(DmeDmxTestThing, CDmeDmxTestThing)

class DmxRoundTripTest : public DmxTest {
protected:
    // A tree with every attribute type, empty arrays, every escape, long
    // values, a shared element, a cycle and a reference into file B.
    CDmElement* BuildFixture() {
        const DmFileId_t a = g_pDataModel->FindOrCreateFileId(kFileA);
        const DmFileId_t b = g_pDataModel->FindOrCreateFileId(kFileB);
        // The one element of the tree that lives in file B. It stays in memory when file A is
        // unloaded, so tests can compare a resolved reference with this pointer.
        external = Create("external", b);
        CDmElement* root = Create("root", a);
        CDmElement* shared = Create("shared", a);
        CDmElement* child = Create("child", a, "DmeDmxTestThing");
        CDmElement* inArray = Create("in array", a);

        root->SetValueInt("int", -42);
        root->SetValueFloat("float", 1.5f);
        root->SetValueBool("bool", true);
        root->SetValueString("escapes", kEveryEscape);
        root->SetValueString("long", std::string(3000, 'x').c_str());
        root->SetValueString("empty", "");
        const CUtlBinaryBlock blob = TestBlock(300, 3);
        root->SetValueBinary("binary", blob.Get(), blob.Length());
        root->SetValueTime("time", DmeTime_t(15000));
        root->SetValueColor("color", Color(1, 2, 3, 4));
        root->SetValueVector2D("vector2", Vector2D(1.5f, -0.25f));
        root->SetValueVector("vector3", Vector(1, 2, 3));
        root->SetValueVector4D("vector4", Vector4D(1, 2, 3, 4.5f));
        root->SetValueQAngle("qangle", QAngle(10, 20, 30));
        root->SetValueQuaternion("quaternion", Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
        root->SetValueMatrix("matrix", TestMatrix(-2.0f));
        root->SetValueElement("child", child);
        root->SetValueElement("shared1", shared);
        root->SetValueElement("external", external);
        // Added without a value, to cover an element attribute that refers to nothing.
        root->AddAttribute("none", AT_ELEMENT);
        child->SetValueElement("shared2", shared);
        // Closes the cycle root, child, root; a writer that followed references without marking
        // visited elements would not end.
        child->SetValueElement("back", root);
        shared->SetValueInt("value", 7);

        // Covers four kinds of entry: an element also referenced elsewhere, one referenced from
        // here alone, a null handle and an element of another file. Position matters, so the null
        // must keep its slot.
        AddArray<DmElementHandle_t>(root, "children", {shared->GetHandle(), inArray->GetHandle(),
                                                       DMELEMENT_HANDLE_INVALID, external->GetHandle()});
        AddArray<int>(root, "ints", {1, -2, 2147483647});
        AddArray<float>(root, "floats", {0.5f, -100.0f, 3.75f});
        AddArray<bool>(root, "bools", {true, false});
        AddArray<CUtlSymbolLarge>(root, "strings", {g_pDataModel->GetSymbol(kEveryEscape), g_pDataModel->GetSymbol(""),
                                                    g_pDataModel->GetSymbol("plain")});
        AddArray<CUtlBinaryBlock>(root, "binaries", {TestBlock(41, 1), TestBlock(1, 9)});
        AddArray<DmeTime_t>(root, "times", {DmeTime_t(0), DmeTime_t(-15000), DmeTime_t(12345)});
        AddArray<Color>(root, "colors", {Color(0, 0, 0, 255), Color(255, 128, 1, 0)});
        AddArray<Vector2D>(root, "vector2s", {Vector2D(1, 2), Vector2D(-0.5f, 0.125f)});
        AddArray<Vector>(root, "vector3s", {Vector(1, 2, 3), Vector(0, 0, -8)});
        AddArray<Vector4D>(root, "vector4s", {Vector4D(1, 2, 3, 4)});
        AddArray<QAngle>(root, "qangles", {QAngle(90, 0, -45)});
        AddArray<Quaternion>(root, "quaternions", {Quaternion(0, 0, 0, 1), Quaternion(0, 1, 0, 0)});
        AddArray<KMatrix>(root, "matrices", {TestMatrix(0), TestMatrix(1)});
        // One empty array for each array type in the enum's range, so a type added inside that
        // range is covered without a change here. The names contain a space, as "in array" does.
        for (int type = AT_FIRST_ARRAY_TYPE; type < AT_TYPE_COUNT; ++type) {
            const std::string name = std::string("empty ") + AttributeTypeName(type);
            EXPECT_NE(root->AddAttribute(name.c_str(), DmAttributeType_t(type)), nullptr) << name;
        }
        return root;
    }

    CDmElement* external = nullptr;
};

// Chains the encodings: binary is read and written as keyvalues2, that is read and written flat,
// and the flat text is read and written as binary again. Whatever one step loses or reorders is
// carried along to the final comparison.
TEST_F(DmxRoundTripTest, EveryEncodingReadsBackWhatWasWritten) {
    CDmElement* root = BuildFixture();
    const DmFileId_t a = g_pDataModel->FindFileId(kFileA);
    const std::string first = Write("binary", root);

    struct Step {
        const char* read;
        const char* write;
    };
    std::string bytes = first;
    for (const Step& step : {Step{"binary", "keyvalues2"}, Step{"keyvalues2", "keyvalues2_flat"},
                             Step{"keyvalues2_flat", "binary"}}) {
        SCOPED_TRACE(step.read);
        // The bytes hold the ids of elements in file A, so those elements have to go before the
        // read or the ids would clash. File B stays loaded, which lets "external" resolve to the
        // very same element.
        g_pDataModel->UnloadFile(a);
        CDmElement* back = Read(bytes, step.read);
        ASSERT_NE(back, nullptr) << log.text;
        EXPECT_STREQ(back->GetName(), "root");
        EXPECT_EQ(std::string(back->GetValueString("long")), std::string(3000, 'x'));
        EXPECT_STREQ(back->GetValueString("escapes"), kEveryEscape);
        EXPECT_EQ(back->GetValue<CUtlBinaryBlock>("binary").Length(), 300);
        EXPECT_EQ(back->GetValueElement<CDmElement>("external"), external);
        CDmElement* child = back->GetValueElement<CDmElement>("child");
        ASSERT_NE(child, nullptr);
        EXPECT_STREQ(child->GetTypeString(), "DmeDmxTestThing");
        EXPECT_EQ(child->GetValueElement<CDmElement>("back"), back);
        // Comparing pointers shows that the shared element came back once, not as two equal
        // copies.
        EXPECT_EQ(child->GetValueElement<CDmElement>("shared2"), back->GetValueElement<CDmElement>("shared1"));
        bytes = Write(step.write, back);
    }
    // Holds only if attribute order, ids and string order survive all three steps, since the
    // binary form records each of them.
    EXPECT_EQ(bytes, first);
}

TEST_F(DmxRoundTripTest, KeyValues2NestsSingleReferencesAndHoistsShared) {
    CDmElement* root = BuildFixture();
    const std::string nested = Write("keyvalues2", root);
    // root, shared (two references) at the top level; child and the array
    // entry in place.
    auto count = [](const std::string& text, const std::string& what) {
        int n = 0;
        // Restarting one character after each hit also counts matches that overlap.
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    // With a start position of 0, rfind can match at the very beginning and nowhere else, which
    // makes this a prefix check.
    EXPECT_EQ(nested.rfind("<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n", 0), 0u);
    // The line break directly before the quote restricts the count to unindented lines, that is,
    // to top-level elements; nested ones have tabs there.
    EXPECT_EQ(count(nested, "\n\"DmElement\"\n{\n"), 2) << nested;
    EXPECT_NE(nested.find("\t\"child\" \"DmeDmxTestThing\"\n\t{\n"), std::string::npos);
    const std::string flat = Write("keyvalues2_flat", root);
    // Flat text puts the array entry at the top level as well: root, shared and "in array" make
    // three, and child counts under its own type below. The external element belongs to file B and
    // is not written.
    EXPECT_EQ(count(flat, "\n\"DmElement\"\n{\n"), 3);
    EXPECT_EQ(count(flat, "\n\"DmeDmxTestThing\"\n{\n"), 1);
}

// Compares the output byte for byte with a hand-built file, so a change in the layout shows up
// here even if writer and reader still agree with each other.
TEST_F(DmxTest, BinaryLayoutOfSmallFile) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFileA);
    DmObjectId_t id;
    // A fixed id, bytes 0 to 15, makes the expected bytes known in advance instead of depending on
    // the id generator.
    for (int i = 0; i < 16; ++i) id.m_Value[i] = uint8_t(i);
    CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root", file, &id));
    ASSERT_NE(root, nullptr);
    root->SetValueInt("x", 7);
    root->SetValueString("s", "root");
    root->AddAttribute("skip", AT_FLOAT)->AddFlag(FATTRIB_DONTSAVE);

    std::string expected = "<!-- dmx encoding binary 5 format dmx -1 -->\n";
    expected += '\0';
    // Appends four bytes, lowest first: 7 becomes 07 00 00 00. The cast to unsigned keeps the
    // shifts well defined for negative values.
    auto putInt = [&](int v) {
        for (int i = 0; i < 4; ++i) expected += char((uint32_t(v) >> (8 * i)) & 0xff);
    };
    // Strings in first use: type, name, then attribute names newest first
    // (and string values); "root" is used twice, "skip" is named though not saved.
    putInt(6);
    for (const char* s : {"DmElement", "root", "skip", "s", "x", "name"}) {
        expected += s;
        expected += '\0';
    }
    // One element follows. Its type is string 0, "DmElement", and its name string 1, "root", then
    // come the 16 raw id bytes.
    putInt(1);
    putInt(0);
    putInt(1);
    expected.append(reinterpret_cast<const char*>(id.m_Value), 16);
    putInt(2);  // "x" and "s", oldest first; not "name", not "skip"
    // An attribute is a string index, a type byte and the value: index 4 is "x" with the int 7,
    // and index 3 is "s".
    putInt(4);
    expected += char(AT_INT);
    putInt(7);
    putInt(3);
    expected += char(AT_STRING);
    // The string value is itself an index into the table; 1 is "root", the entry the element name
    // uses.
    putInt(1);
    EXPECT_EQ(Write("binary", root), expected);
}

TEST_F(DmxRoundTripTest, DamagedBinaryFilesFailCleanly) {
    CDmElement* root = BuildFixture();
    const std::string good = Write("binary", root);
    const int elementsBefore = g_pDataModel->GetAllocatedElementCount();
    // Every prefix shorter than the whole file fails and leaves nothing behind.
    for (size_t length = 0; length < good.size(); length += (length < 400 ? 1 : 97)) {
        // Starts as true, so that the check below also fails if the read never sets it.
        bool ok = true;
        Read(good.substr(0, length), "binary", "/tmp/dmxtest/damaged.dmx", CR_FORCE_COPY, &ok);
        ASSERT_FALSE(ok) << length;
        ASSERT_EQ(g_pDataModel->GetAllocatedElementCount(), elementsBefore) << length;
    }
    // Flipped bytes either fail or read; neither crashes.
    for (size_t at = 46; at < good.size(); at += 13) {
        std::string bad = good;
        bad[at] = char(bad[at] ^ 0xa5);
        bool ok = false;
        Read(bad, "binary", "/tmp/dmxtest/damaged.dmx", CR_FORCE_COPY, &ok);
        const DmFileId_t damaged = g_pDataModel->FindFileId("/tmp/dmxtest/damaged.dmx");
        // Damage inside a value can still give a readable file. Its elements are then removed, or
        // the count below would differ for a read that did nothing wrong.
        if (ok) g_pDataModel->RemoveFileId(damaged);
        ASSERT_EQ(g_pDataModel->GetAllocatedElementCount(), elementsBefore) << at;
    }
}

// Each case is a header followed by counts with no data behind them, so the reader has to reject
// the count itself or notice that the input has ended.
TEST_F(DmxTest, BinaryReaderRefusesHostileCounts) {
    auto body = [](std::initializer_list<int> ints) {
        std::string s = "<!-- dmx encoding binary 5 format dmx -1 -->\n";
        s += '\0';
        for (int v : ints)
            for (int i = 0; i < 4; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xff);
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first number is the string count and the second the element count. The element cases
    // therefore begin with 0 strings, to get past the first check.
    const Case cases[] = {
        {"huge string count", body({0x7fffffff})},
        {"negative string count", body({-5})},
        {"more than 65535 strings", body({70000})},
        {"huge element count", body({0, 0x10000000})},
        {"negative element count", body({0, -1})},
    };
    for (const Case& c : cases) {
        bool ok = true;
        Read(c.bytes, "binary", kFileA, CR_DELETE_OLD, &ok);
        EXPECT_FALSE(ok) << c.what;
    }
    // A null result has two meanings, a failed read or a file without elements; ok tells them
    // apart.
    bool ok = false;
    EXPECT_EQ(Read(body({0, 0}), "binary", kFileA, CR_DELETE_OLD, &ok), nullptr);
    EXPECT_TRUE(ok) << "an empty body is a file without root";
}

// A cut text may still parse, for example when it ends between two top-level elements, so success
// is not checked; what counts is that no elements remain.
TEST_F(DmxRoundTripTest, TruncatedTextFailsCleanly) {
    CDmElement* root = BuildFixture();
    const std::string good = Write("keyvalues2", root);
    const int elementsBefore = g_pDataModel->GetAllocatedElementCount();
    for (size_t length = 0; length < good.size(); length += 11) {
        bool ok = false;
        Read(good.substr(0, length), "keyvalues2", "/tmp/dmxtest/cut.dmx", CR_FORCE_COPY, &ok);
        if (ok) g_pDataModel->RemoveFileId(g_pDataModel->FindFileId("/tmp/dmxtest/cut.dmx"));
        ASSERT_EQ(g_pDataModel->GetAllocatedElementCount(), elementsBefore) << length;
    }
}

// The original stays loaded during the read, so the copy cannot keep the ids stored in the bytes.
TEST_F(DmxRoundTripTest, ForceCopyGivesFreshIdsAndSameContents) {
    CDmElement* root = BuildFixture();
    const std::string bytes = Write("binary", root);
    CDmElement* copy = Read(bytes, "binary", "/tmp/dmxtest/copy.dmx", CR_FORCE_COPY);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, root);
    EXPECT_NE(copy->GetId(), root->GetId());
    // Same attributes in the same order.
    const CDmAttribute* x = root->FirstAttribute();
    const CDmAttribute* y = copy->FirstAttribute();
    // The loop ends with the shorter list; the two null checks after it prove that both lists have
    // the same length.
    for (; x && y; x = x->NextAttribute(), y = y->NextAttribute()) {
        EXPECT_STREQ(x->GetName(), y->GetName());
        EXPECT_EQ(x->GetType(), y->GetType());
    }
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
    EXPECT_EQ(copy->GetValueInt("int"), -42);
    // Elements of another file are referred to, not copied, so this is the original external
    // element.
    EXPECT_EQ(copy->GetValueElement<CDmElement>("external"), external);
}

TEST_F(DmxTest, ReferenceToUnloadedFileResolvesWhenItLoads) {
    const DmFileId_t a = g_pDataModel->FindOrCreateFileId(kFileA);
    const DmFileId_t b = g_pDataModel->FindOrCreateFileId(kFileB);
    CDmElement* target = Create("target", b);
    CDmElement* root = Create("root", a);
    root->SetValueElement("other", target);
    const std::string fileA = Write("binary", root);
    const std::string fileB = Write("keyvalues2", target);
    // Both files go, so the read below meets a reference whose target is nowhere in memory.
    g_pDataModel->RemoveFileId(a);
    g_pDataModel->RemoveFileId(b);

    CDmElement* back = Read(fileA, "binary", kFileA);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetValueElement<CDmElement>("other"), nullptr);
    // Saved again while B is not loaded, the reference keeps its id.
    for (const char* encoding : {"keyvalues2", "binary"}) {
        const std::string again = Write(encoding, back);
        // Looked up by name on each pass, because the read before it created the file anew and the
        // handle a was already removed.
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId(kFileA));
        back = Read(again, encoding, kFileA);
        ASSERT_NE(back, nullptr) << encoding;
    }
    ASSERT_NE(Read(fileB, "keyvalues2", kFileB), nullptr);
    // File A is not read again: the attribute already held resolves once an element with the
    // stored id exists.
    CDmElement* resolved = back->GetValueElement<CDmElement>("other");
    ASSERT_NE(resolved, nullptr);
    EXPECT_STREQ(resolved->GetName(), "target");
}

// The id generator is seeded: a file made in one run holds the ids that the
// next run gives out, so a fresh id handed to one element of the file can be
// the own id of a later one.
TEST_F(DmxTest, BinaryFreshIdsNeverTakeTheIdOfALaterElement) {
    const DmFileId_t made = g_pDataModel->FindOrCreateFileId("/tmp/dmxtest/made.dmx");
    CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root", made));
    CDmElement* child = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "child", made));
    root->SetValueElement("child", child);
    // The second id drawn after the generator starts; root took the first.
    const DmObjectId_t childId = child->GetId();
    const std::string bytes = Write("binary", root);

    // After the reset, "first" draws id 1 of the sequence, which is root's. Root needs a fresh one
    // and the next draw is id 2, stored in the file as the child's. The reader has to pass over
    // it, in either mode.
    for (DmConflictResolution_t mode : {CR_COPY_NEW, CR_DELETE_OLD}) {
        SCOPED_TRACE(int(mode));
        ResetDataModel();
        InstallDmxSerializers();
        // Takes the root's id, so the root read gets a fresh one: the child's.
        g_pDataModel->CreateElement("DmElement", "first", DMFILEID_INVALID);
        bool ok = false;
        CDmElement* read = Read(bytes, "binary", "/tmp/dmxtest/read.dmx", mode, &ok);
        ASSERT_TRUE(ok) << log.text;
        ASSERT_NE(read, nullptr);
        CDmElement* readChild = read->GetValueElement<CDmElement>("child");
        ASSERT_NE(readChild, nullptr);
        EXPECT_STREQ(readChild->GetName(), "child");
        // The child clashes with nothing loaded, so it must keep its stored id; it is root that
        // has to yield.
        EXPECT_TRUE(readChild->GetId() == childId);
        EXPECT_FALSE(read->GetId() == childId);
    }
}

// Ids come from a fixed-seed generator: after a reset, the elements a
// process makes draw the ids of a file it wrote before. A copy read then
// gives the clashing elements fresh ids instead of failing.
TEST_F(DmxTest, CopyReadsTakeFreshIdsWhereTheGeneratorReplaysTheFile) {
    CDmElement* written = Create("written");
    CDmElement* child = Create("child");
    written->SetValueElement("ref", child);
    const DmObjectId_t writtenId = written->GetId();
    const std::string bytes = Write("binary", written);
    ResetDataModel();
    CDmElement* before = Create("before");
    // Guards the premise: without equal ids there would be no clash and the checks below would
    // pass without testing anything.
    ASSERT_TRUE(IsEqualObjectId(before->GetId(), writtenId)) << "the generator replays";
    CDmElement* copy = Read(bytes, "binary", kFileA, CR_COPY_NEW);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(IsEqualObjectId(copy->GetId(), before->GetId()));
    EXPECT_STREQ(copy->GetName(), "written");
    // The reference must follow the child to whatever id it ends up with.
    ASSERT_NE(copy->GetValueElement<CDmElement>("ref"), nullptr);
    EXPECT_STREQ(copy->GetValueElement<CDmElement>("ref")->GetName(), "child");
    EXPECT_STREQ(before->GetName(), "before");
}

// Ids come from a fixed-seed sequence: a file written by one run and read
// with new ids by another that made elements first meets ids the read itself
// just handed out. Every element must still load, each with an id of its own.
TEST_F(DmxTest, CopyNewReadOfAFileFromAnotherRunLoadsEveryElement) {
    for (const char* encoding : {"binary", "keyvalues2"}) {
        SCOPED_TRACE(encoding);
        ResetDataModel();
        const DmFileId_t a = g_pDataModel->FindOrCreateFileId(kFileA);
        CDmElement* root = Create("root", a);
        std::vector<DmElementHandle_t> children;
        for (int i = 0; i < 4; ++i) children.push_back(Create(("child" + std::to_string(i)).c_str(), a)->GetHandle());
        CDmArrayAttributeOp<DmElementHandle_t>(root->AddAttribute("children", AT_ELEMENT_ARRAY))
            .CopyArray(children.data(), int(children.size()));
        const std::string bytes = Write(encoding, root);

        ResetDataModel();  // a new run: the sequence starts again
        const DmFileId_t b = g_pDataModel->FindOrCreateFileId(kFileB);
        // Counting draws from 1, the file holds root as 1 and the children as 2 to 5. These two
        // elements take 1 and 2, so root and child0 both clash, and the next draws, 3 and 4, are
        // the stored ids of child1 and child2.
        Create("made first", b);
        Create("made second", b);
        CDmElement* read = Read(bytes, encoding, "/tmp/dmxtest/read.dmx", CR_COPY_NEW);
        ASSERT_NE(read, nullptr) << log.text;
        const CDmAttribute* readChildren = read->FindAttribute("children");
        ASSERT_NE(readChildren, nullptr);
        const CUtlVector<DmElementHandle_t>& handles = readChildren->GetValue<CUtlVector<DmElementHandle_t>>();
        ASSERT_EQ(handles.Count(), 4);
        // Root's id is included, so five ids are compared in ten pairs.
        std::vector<DmObjectId_t> ids{read->GetId()};
        for (int i = 0; i < 4; ++i) {
            const CDmElement* child = g_pDataModel->GetElement(handles[i]);
            ASSERT_NE(child, nullptr);
            EXPECT_EQ(std::string(child->GetName()), "child" + std::to_string(i));
            ids.push_back(child->GetId());
        }
        for (size_t i = 0; i < ids.size(); ++i)
            for (size_t j = i + 1; j < ids.size(); ++j) EXPECT_NE(ids[i], ids[j]);
    }
}
