/*
 * Builds log elements in memory, writes them through the binary and keyvalues2 encodings, reads
 * them back and compares what they answer. The fixture supplies the file id that new logs are
 * created in, and its base supplies the Write and Read helpers. Expected values are sampled before
 * the first Read, because reading replaces elements with the same ids. The tests cover a fully
 * featured quaternion log, bit-exact keys, a log of each value type, and a damaged text whose
 * arrays disagree in length.
 */
#include <cmath>
#include <cstring>

#include "datamodel/dmxtestutil.h"
#include "elements/logs/logfactories.h"
#include "elements/logs/typedlog.h"

namespace {

class LogDmxTest : public DmxTest {
protected:
    // The file id is requested after the base set-up has run, so it comes from the data model in
    // the state that set-up leaves behind.
    void SetUp() override {
        InitLogElementFactories();
        DmxTest::SetUp();
        file = g_pDataModel->FindOrCreateFileId("/tmp/logdmx/source.dmx");
    }
    DmFileId_t file = DMFILEID_INVALID;
};

// A quaternion log with two layers, step flags, curve info and bookmarks;
// unit quaternions, which the text form keeps exactly.
CDmeQuaternionLog* MakeQuaternionLog(DmFileId_t file) {
    // The new log already has layer 0, which is filled below as the base; AddNewLayer then stacks
    // a second layer on it.
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    CDmeQuaternionCurveInfo* info = static_cast<CDmeQuaternionCurveInfo*>(log->GetOrCreateCurveInfo());
    info->SetDefaultCurveType(0x0606);
    info->SetUseEdgeInfo(true);
    info->SetEdge(0, true, Quaternion(0, 0, 0, 1), 2);
    CDmeQuaternionLogLayer* base = log->GetTypedLayer(0);
    base->InsertKey(DmeTime_t(0), Quaternion(0, 0, 0, 1), 0, 0x0606);
    // The flag argument 1 marks the segment that starts at this key as a step. Its index in the
    // layer is 1, which is what IsSegmentNonInterpolated(1) asks about after each read.
    base->InsertKey(DmeTime_t(1000), Quaternion(0.5f, 0.5f, 0.5f, 0.5f), 1, 0x0206);
    base->InsertKey(DmeTime_t(2000), Quaternion(0, 1, 0, 0), 0, 0x0606);
    CDmeQuaternionLogLayer* top = static_cast<CDmeQuaternionLogLayer*>(log->AddNewLayer());
    // The upper layer spans just 500 to 700, inside the base's 0 to 2000, so sampling the whole
    // range passes through times with and without a layer on top.
    top->InsertKey(DmeTime_t(500), Quaternion(0.5f, -0.5f, 0.5f, -0.5f), 0, 0x0F06);
    top->InsertKey(DmeTime_t(700), Quaternion(0, 0, 0, 1), 0, 0x0606);
    // The bookmarks go into attribute 1, so a reader that dropped them or filed them under another
    // index would fail the count of 2 later.
    CDmArrayAttributeOp<DmeTime_t> marks(log->GetBookmarkAttribute(1));
    marks.AddToTail(DmeTime_t(300));
    marks.AddToTail(DmeTime_t(900));
    return log;
}

}  // namespace

TEST_F(LogDmxTest, AQuaternionLogRoundTripsThroughBothEncodings) {
    CDmeQuaternionLog* original = MakeQuaternionLog(file);
    // Sampled now, since the original element must not be relied on after the first Read. The 47
    // times from -100 to 2200 start before the first key, end after the last, and land on the key
    // times as well as between them.
    std::vector<Quaternion> expected;
    for (int t = -100; t <= 2200; t += 50) expected.push_back(original->GetValue(DmeTime_t(t)));

    // A failing ASSERT leaves the lambda and not the test, which is why fromText is tested for
    // null again after its check.
    auto check = [](CDmeQuaternionLog* log) {
        ASSERT_NE(log, nullptr);
        ASSERT_EQ(log->GetNumLayers(), 2);
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(log->GetLayer(i), nullptr);
            // The link from a layer to its log has to be set up again on reading; a layer with the
            // right keys but no owner fails here.
            EXPECT_EQ(log->GetLayer(i)->GetOwnerLog(), log);
        }
        ASSERT_TRUE(log->HasCurveInfo());
        EXPECT_EQ(log->GetDefaultCurveType(), 0x0606);
        EXPECT_EQ(CDmArrayRef<DmeTime_t>(log->GetBookmarkAttribute(1)).Count(), 2);
        EXPECT_TRUE(log->GetTypedLayer(0)->IsSegmentNonInterpolated(1));
    };
    // Each read replaces the elements of the same ids.
    const std::string binary = Write("binary", original);
    CDmeQuaternionLog* fromBinary = CastElement<CDmeQuaternionLog>(Read(binary, "binary", "/tmp/logdmx/b.dmx"));
    check(fromBinary);
    const std::string text = Write("keyvalues2", fromBinary);
    CDmeQuaternionLog* fromText = CastElement<CDmeQuaternionLog>(Read(text, "keyvalues2", "/tmp/logdmx/t.dmx"));
    check(fromText);
    ASSERT_NE(fromText, nullptr);
    // The text was written from the binary copy, so equal bytes here mean the trip through text
    // lost nothing that the binary form stores.
    EXPECT_EQ(Write("binary", fromText), binary);
    // The index i advances with t over the same loop bounds as the sampling above, so each answer
    // meets the value recorded for its own time. Change both loops together.
    size_t i = 0;
    for (int t = -100; t <= 2200; t += 50, ++i) EXPECT_EQ(fromText->GetValue(DmeTime_t(t)), expected[i]) << t;
}

// Rotation keys as an importer makes them: Euler angles to a quaternion,
// normalised once more. In floats such a key is of unit length only within
// rounding, and a binary file must still give it back bit for bit.
TEST_F(LogDmxTest, NormalisedQuaternionKeysReadBackFromBinaryBitForBit) {
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    CDmeQuaternionLogLayer* layer = log->GetTypedLayer(0);
    std::vector<Quaternion> keys;
    for (int i = 0; i < 64; ++i) {
        Quaternion q;
        // The 0.2 offset keeps even key 0 away from the zero rotation, and the three different
        // factors give each key its own mix of components.
        RadianEuler_ToQuat(RadianEuler(0.37f * float(i), -0.11f * float(i), 0.73f * float(i) + 0.2f), q);
        Quat_Normalize(q);
        keys.push_back(q);
        layer->AppendKey(DmeTime_t(333 * i), q, 0, 0, true);
    }
    // Key i is compared with keys[i] below, which holds only if AppendKey dropped none of the 64
    // keys.
    ASSERT_EQ(layer->GetKeyCount(), 64);
    const std::string binary = Write("binary", log);
    CDmeQuaternionLog* back = CastElement<CDmeQuaternionLog>(Read(binary, "binary", "/tmp/logdmx/keys.dmx"));
    ASSERT_NE(back, nullptr);
    const CDmeQuaternionLogLayer* read = back->GetTypedLayer(0);
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->GetKeyCount(), 64);
    for (int i = 0; i < 64; ++i) {
        const Quaternion q = read->GetKeyValue(i);
        // The bytes are compared because a float comparison takes 0.0 and -0.0 as equal, and a
        // tolerance would hide the rounding that this test looks for.
        EXPECT_EQ(std::memcmp(&q, &keys[size_t(i)], sizeof(Quaternion)), 0) << "key " << i;
    }
    // And so a second save writes the same bytes.
    EXPECT_EQ(Write("binary", back), binary);
}

// One log of each value type: two layers, keys the text form keeps exactly.
TEST_F(LogDmxTest, EveryValueTypeKeepsItsLayersAndValues) {
    // One root element holds the logs in an array, so a single file carries them all and a single
    // Read brings them back.
    CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root", file));
    CDmAttribute* logs = root->AddAttribute("logs", AT_ELEMENT_ARRAY);
    CDmArrayAttributeOp<DmElementHandle_t> list(logs);
    auto add = [&](CDmeLog* log) { list.AddToTail(log->GetHandle()); };
    // The value type T comes from the first value, and the new layer is cast to match it. The base
    // gets a at 0 and b at 1000; the top gets c at 400 and a at 600, so its span lies inside the
    // base's. The curve info is created so that it is written too.
    auto twoLayers = [&](auto* log, auto a, auto b, auto c) {
        using T = std::decay_t<decltype(a)>;
        log->GetTypedLayer(0)->InsertKey(DmeTime_t(0), a);
        log->GetTypedLayer(0)->InsertKey(DmeTime_t(1000), b);
        auto* top = static_cast<CDmeTypedLogLayer<T>*>(log->AddNewLayer());
        top->InsertKey(DmeTime_t(400), c);
        top->InsertKey(DmeTime_t(600), a);
        log->GetOrCreateCurveInfo();
        add(log);
    };
    twoLayers(CreateTypedLog<int>(file), 1, 5, -3);
    twoLayers(CreateTypedLog<float>(file), 0.5f, 2.0f, -1.25f);
    twoLayers(CreateTypedLog<bool>(file), true, false, true);
    twoLayers(CreateTypedLog<Color>(file), Color(1, 2, 3, 4), Color(200, 100, 50, 255), Color(9, 9, 9, 9));
    twoLayers(CreateTypedLog<Vector2D>(file), Vector2D(1, 2), Vector2D(3, 4), Vector2D(-1, 0.5f));
    twoLayers(CreateTypedLog<Vector>(file), Vector(1, 2, 3), Vector(4, 5, 6), Vector(0.5f, 0, -2));
    twoLayers(CreateTypedLog<Vector4D>(file), Vector4D(1, 2, 3, 4), Vector4D(0, 0, 0, 1), Vector4D(2, 2, 2, 2));
    twoLayers(CreateTypedLog<QAngle>(file), QAngle(0, 90, 0), QAngle(45, 0, 0), QAngle(0, 0, 30));
    twoLayers(CreateTypedLog<Quaternion>(file), Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0),
              Quaternion(1, 0, 0, 0));
    KMatrix m1{}, m2{};
    KMatrix_SetIdentity(m1);
    // m2 is zero except for this entry, so it differs from the identity in m1 on the diagonal as
    // well.
    m2.m[0][3] = 2.0f;
    twoLayers(CreateTypedLog<KMatrix>(file), m1, m2, m1);
    twoLayers(CreateTypedLog<CUtlSymbolLarge>(file), g_pDataModel->GetSymbol("a"), g_pDataModel->GetSymbol("b"),
              g_pDataModel->GetSymbol("c"));
    // Here the keyed values are times themselves, one of them negative, and must not be mixed up
    // with the key times.
    twoLayers(CreateTypedLog<DmeTime_t>(file), DmeTime_t(10), DmeTime_t(5000), DmeTime_t(-20));

    // The times fall before the first key, on base keys (0, 1000), on the top layer's ends (400,
    // 600), inside its span (500), where the base shows (250, 800), and after the last key.
    const int times[] = {-50, 0, 250, 400, 500, 600, 800, 1000, 1500};
    // Turns a log's answers into strings so that one comparison serves all value types. With 12
    // logs and 9 times the result has 108 entries, each naming the log type and time, so a
    // mismatch can be traced to its source.
    auto sample = [&](CDmElement* r) {
        std::vector<std::string> out;
        const CUtlVector<DmElementHandle_t>& handles = r->GetValue<CUtlVector<DmElementHandle_t>>("logs");
        for (DmElementHandle_t h : handles) {
            CDmeLog* log = GetElement<CDmeLog>(h);
            // EXPECT with a continue, since ASSERT cannot be used in a lambda that returns a
            // value. A skipped log leaves its strings out, so the final comparison fails as well.
            EXPECT_NE(log, nullptr);
            if (!log) continue;
            EXPECT_EQ(log->GetNumLayers(), 2) << log->GetTypeString();
            for (int i = 0; i < log->GetNumLayers(); ++i) EXPECT_EQ(log->GetLayer(i)->GetOwnerLog(), log);
            // The probe takes the log's own data type, which lets GetValueIntoAttribute and
            // Serialize handle any value without a template.
            CDmAttribute* probe = r->AddAttribute("probe", log->GetDataType());
            for (int t : times) {
                log->GetValueIntoAttribute(DmeTime_t(t), probe, 0);
                CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
                probe->Serialize(buf);
                out.push_back(std::string(log->GetTypeString()) + " " + std::to_string(t) + " " +
                              std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut())));
            }
            // The next log needs a probe of another type under the same name, and the root is
            // written to binary right after sampling, so the probe must not stay on it.
            r->RemoveAttribute("probe");
        }
        return out;
    };
    const std::vector<std::string> expected = sample(root);
    CDmElement* fromBinary = Read(Write("binary", root), "binary", "/tmp/logdmx/all_b.dmx");
    ASSERT_NE(fromBinary, nullptr);
    CDmElement* fromText = Read(Write("keyvalues2", fromBinary), "keyvalues2", "/tmp/logdmx/all_t.dmx");
    ASSERT_NE(fromText, nullptr);
    EXPECT_EQ(sample(fromText), expected);
}

// Hand-edited text: a float layer inside a quaternion log, a curve byte and
// a default curve type outside the table, "values" shorter than "times",
// flags shorter than the keys.
TEST_F(LogDmxTest, AHandEditedFileAnswersCleanly) {
    // The second layer has four times but two values, one step flag and one curve type. At 10000
    // ticks a second, its last key at 0.3 s is tick 3000.
    const std::string text = R"(<!-- dmx encoding keyvalues2 1 format dmx -1 -->
"DmeQuaternionLog"
{
	"id" "elementid" "6baf56fc-b3ba-4c15-89ea-c60698c6909b"
	"layers" "element_array"
	[
		"DmeFloatLogLayer"
		{
			"id" "elementid" "1e0ba0e2-5dcf-4d69-9133-5589cf0ce338"
			"times" "time_array" [ "0.0", "1.0" ]
			"values" "float_array" [ "1", "2" ]
		},
		"DmeQuaternionLogLayer"
		{
			"id" "elementid" "2e0ba0e2-5dcf-4d69-9133-5589cf0ce338"
			"times" "time_array" [ "0.0", "0.1", "0.2", "0.3" ]
			"curvetypes" "int_array" [ "200" ]
			"noninterpolatedsegments" "bool_array" [ "1" ]
			"values" "quaternion_array" [ "0 0 0 1", "0 0 1 0" ]
		}
	]
	"curveinfo" "DmeQuaternionCurveInfo"
	{
		"id" "elementid" "3e0ba0e2-5dcf-4d69-9133-5589cf0ce338"
		"defaultCurveType" "int" "51400"
		"useEdgeInfo" "bool" "1"
		"rightEdgeTime" "time" "0.25"
	}
}
)";
    CDmeQuaternionLog* log = CastElement<CDmeQuaternionLog>(Read(text, "keyvalues2", "/tmp/logdmx/edited.dmx"));
    ASSERT_NE(log, nullptr);
    // The count includes the float layer although GetLayer(0) gives null for it, so code that
    // walks the layers has to test each pointer.
    EXPECT_EQ(log->GetNumLayers(), 2);
    EXPECT_EQ(log->GetLayer(0), nullptr);  // of another value type: not a layer of this log
    ASSERT_NE(log->GetLayer(1), nullptr);
    // From -1000 to 5000 in steps of 125 the times run past both ends of the keys and through the
    // part where times have no values. The last two calls in the loop have their results ignored;
    // they have to get through the same uneven arrays.
    for (int t = -1000; t <= 5000; t += 125) {
        const Quaternion q = log->GetValue(DmeTime_t(t));
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.w)) << t;
        log->GetValueSkippingTopLayer(DmeTime_t(t));
        log->GetValueComponent(DmeTime_t(t), 3);
    }
    // The indices run beyond both ends of the four keys, 0 to 3.
    for (int i = -1; i < 6; ++i) log->GetKeyValue(i);
    // Key 3 has a time but no stored value and answers with the identity rotation.
    EXPECT_EQ(log->GetKeyValue(3), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(log->GetKeyTime(9), DmeTime_t::InvalidTime());
    // Edits bring the arrays to one entry per key.
    log->GetTypedLayer(1)->InsertKey(DmeTime_t(4000), Quaternion(0, 1, 0, 0));
    // The insert makes a fifth key. Values grow from 2 entries to 5 and step flags from 1 to 5, so
    // the arrays can be indexed side by side again.
    EXPECT_EQ(log->GetTypedLayer(1)->Values().Count(), 5);
    EXPECT_EQ(log->GetTypedLayer(1)->NonInterpolatedSegments().Count(), 5);
    // The base entry is no layer of this log: flattening onto it changes nothing.
    log->FlattenLayers(0.0f, 0);
    EXPECT_EQ(log->GetNumLayers(), 2);
}
