#include <cmath>
#include <cstring>

#include "datamodel/valueforms.h"
#include "dmtestutil.h"
#include "foundation/mathlib.h"
#include "foundation/utlbuffer.h"

namespace {

template <class T>
std::string TextOf(const T& value) {
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    EXPECT_TRUE(SerializeValue(buf, value));
    return std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut()));
}

template <class T>
bool ReadText(const char* text, T& out) {
    CUtlBuffer buf(text, int(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    return UnserializeValue(buf, out);
}

// Writes the value in both forms and reads it back.
template <class T>
void RoundTrip(const T& value, const char* what) {
    SCOPED_TRACE(what);
    for (bool text : {true, false}) {
        CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
        ASSERT_TRUE(SerializeValue(buf, value));
        CUtlBuffer in(buf.Base(), buf.TellPut(), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
        T back{};
        ASSERT_TRUE(UnserializeValue(in, back)) << (text ? "text" : "binary");
        EXPECT_TRUE(IsAttributeValueEqual(back, value)) << (text ? "text" : "binary");
    }
}

}  // namespace

using ValueFormTest = DataModelTest;

TEST_F(ValueFormTest, FloatTextDropsTrailingZeros) {
    const std::pair<float, const char*> cases[] = {
        {100.0f, "100"}, {0.5f, "0.5"}, {1.5f, "1.5"}, {2.0f, "2"}, {0.0f, "0"},
        {-0.25f, "-0.25"}, {1e-11f, "0"}, {-0.0f, "-0"}, {-1e-11f, "-0"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(TextOf(value), text) << value;
    EXPECT_EQ(TextOf(Vector(1, 2.5f, -3)), "1 2.5 -3");
}

TEST_F(ValueFormTest, EveryScalarTypeRoundTrips) {
    RoundTrip(-123456, "int");
    RoundTrip(0.1f, "float");
    RoundTrip(-0.0f, "negative zero");
        RoundTrip(true, "bool");
    RoundTrip(DmeTime_t(-15000), "time");
    RoundTrip(Color(1, 2, 3, 4), "color");
    RoundTrip(Vector2D(1, -2), "vector2");
    RoundTrip(Vector(1, 2, 3), "vector3");
    RoundTrip(Vector4D(1, 2, 3, 4), "vector4");
    RoundTrip(QAngle(10, 20, 30), "qangle");
    RoundTrip(Quaternion(0, 0.6f, 0, 0.8f), "quaternion");
    KMatrix m;
    for (int i = 0; i < 16; ++i) m.Base()[i] = float(i) * 0.5f;
    RoundTrip(m, "matrix");
    const unsigned char bytes[] = {0, 1, 0x7f, 0x80, 0xff};
    RoundTrip(CUtlBinaryBlock(bytes, 5), "binary");
    RoundTrip(g_pDataModel->GetSymbol("word"), "string");
}

TEST_F(ValueFormTest, TinyFloatsKeepTheirBitsInBinary) {
    CUtlBuffer buf;
    Serialize_Float(buf, 1e-40f);
    CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
    float back = 0;
    ASSERT_TRUE(Unserialize_Float(in, back));
    EXPECT_EQ(back, 1e-40f);
}

TEST_F(ValueFormTest, TimeInSeconds) {
    EXPECT_EQ(TextOf(DmeTime_t(15000)), "1.5000");
    DmeTime_t t;
    ASSERT_TRUE(ReadText("1.5", t));
    EXPECT_EQ(t.GetTenthsOfMS(), 15000);
    EXPECT_FALSE(ReadText("300000", t));
    EXPECT_FALSE(ReadText("-300000", t));
}

TEST_F(ValueFormTest, ColourNeedsFourNumbers) {
    Color c;
    EXPECT_FALSE(ReadText("255 0 0", c));
    EXPECT_EQ(c, Color(255, 0, 0, 255));
    ASSERT_TRUE(ReadText("1 2 3 4", c));
    EXPECT_EQ(c, Color(1, 2, 3, 4));
    EXPECT_EQ(TextOf(Color(1, 2, 3, 4)), "1 2 3 4");
}

TEST_F(ValueFormTest, QuaternionNormalisedOnRead) {
    Quaternion q;
    ASSERT_TRUE(ReadText("0 0 0 2", q));
    EXPECT_EQ(q.w, 1.0f);
    ASSERT_TRUE(ReadText("0 0 0 0", q));
    EXPECT_EQ(q.w, 0.0f);
    CUtlBuffer buf;
    Serialize_Quaternion(buf, Quaternion(0, 3, 0, 4));
    CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
    ASSERT_TRUE(Unserialize_Quaternion(in, q));
    EXPECT_FLOAT_EQ(q.y, 0.6f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);
    // Off unit length by more than rounding: still normalised.
    ASSERT_TRUE(ReadText("0 0 0 1.00002", q));
    EXPECT_EQ(q.w, 1.0f);
}

// A normalised quaternion is of unit length only within float rounding, and
// normalising it again would move it by an ulp: a read keeps it as written.
TEST_F(ValueFormTest, UnitQuaternionsReadBackUnchanged) {
    int nearlyUnit = 0;
    for (int i = 0; i < 200; ++i) {
        Quaternion q(std::sin(0.3f * float(i)), std::cos(0.7f * float(i)), 0.25f, std::sin(1.3f * float(i) + 0.5f));
        Quat_Normalize(q);
        if (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w != 1.0f) ++nearlyUnit;
        CUtlBuffer buf;
        ASSERT_TRUE(Serialize_Quaternion(buf, q));
        CUtlBuffer in(buf.Base(), buf.TellPut(), CUtlBuffer::READ_ONLY);
        Quaternion back;
        ASSERT_TRUE(Unserialize_Quaternion(in, back));
        EXPECT_EQ(std::memcmp(&back, &q, sizeof(q)), 0) << i;
    }
    // The table must hold keys that are not exactly of unit length.
    EXPECT_GT(nearlyUnit, 20);
}

TEST_F(ValueFormTest, MatrixRowsOnTheirOwnLines) {
    KMatrix m;
    KMatrix_SetIdentity(m);
    EXPECT_EQ(TextOf(m), "\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    // A short binary read leaves the matrix as it was.
    const unsigned char few[8] = {};
    CUtlBuffer in(few, 8, CUtlBuffer::READ_ONLY);
    KMatrix kept = m;
    EXPECT_FALSE(Unserialize_KMatrix(in, kept));
    EXPECT_EQ(std::memcmp(&kept, &m, sizeof(m)), 0);
}

TEST_F(ValueFormTest, BinaryBlockAsHexLines) {
    unsigned char bytes[41];
    for (int i = 0; i < 41; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
    const std::string text = TextOf(CUtlBinaryBlock(bytes, 41));
    ASSERT_EQ(text.size(), 1u + 80u + 1u + 2u + 1u);
    EXPECT_EQ(text[0], '\n');
    EXPECT_EQ(text[81], '\n');
    EXPECT_EQ(text.substr(82, 2), "18");  // 40 * 7 = 280 = 0x118
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(1, 4), "0007");

    CUtlBinaryBlock back;
    ASSERT_TRUE(ReadText("0a ff", back));
    ASSERT_EQ(back.Length(), 2);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[1], 255);
    ASSERT_TRUE(ReadText(text.c_str(), back));
    EXPECT_EQ(back.Length(), 41);
    EXPECT_EQ(std::memcmp(back.Get(), bytes, 41), 0);
}

TEST_F(ValueFormTest, StringEscapesOfEveryKind) {
    const char raw[] = "a\nb\tc\vd\be\rf\fg\ah\\i?j'k\"l";
    g_pDataModel->SetTextStringConversion(GetCStringCharConversion());
    const std::string text = TextOf(g_pDataModel->GetSymbol(raw));
    EXPECT_EQ(text, "\"a\\nb\\tc\\vd\\be\\rf\\fg\\ah\\\\i\\?j\\'k\\\"l\"");
    CUtlSymbolLarge back;
    ASSERT_TRUE(ReadText(text.c_str(), back));
    EXPECT_STREQ(g_pDataModel->GetString(back), raw);
    g_pDataModel->SetTextStringConversion(nullptr);
    EXPECT_EQ(TextOf(g_pDataModel->GetSymbol("bare")), "bare");
}

TEST_F(ValueFormTest, ArraysWithSeparator) {
    CUtlVector<int> ints;
    ints.AddToTail(1);
    ints.AddToTail(2);
    g_pDataModel->SetArraySeparator(",");
    CUtlBuffer buf(0, 0, CUtlBuffer::TEXT_BUFFER);
    ASSERT_TRUE(SerializeArray(buf, ints));
    EXPECT_EQ(std::string(static_cast<const char*>(buf.Base()), size_t(buf.TellPut())), "\n1,\n2\n");
    CUtlVector<CUtlBinaryBlock> blocks;
    blocks.AddToTail(CUtlBinaryBlock("ab", 2));
    blocks.AddToTail(CUtlBinaryBlock("c", 1));
    CUtlBuffer blockText(0, 0, CUtlBuffer::TEXT_BUFFER);
    ASSERT_TRUE(SerializeArray(blockText, blocks));
    g_pDataModel->SetArraySeparator(nullptr);
    CUtlVector<int> intsBack;
    CUtlBuffer intsIn(buf.Base(), buf.TellPut(), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    ASSERT_TRUE(UnserializeArray(intsIn, intsBack));
    EXPECT_EQ(intsBack.Count(), 2);
    CUtlVector<CUtlBinaryBlock> blocksBack;
    CUtlBuffer blocksIn(blockText.Base(), blockText.TellPut(), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    ASSERT_TRUE(UnserializeArray(blocksIn, blocksBack));
    ASSERT_EQ(blocksBack.Count(), 2);
    EXPECT_EQ(blocksBack[1].Length(), 1);

    CUtlVector<DmeTime_t> times;
    const char text[] = "\n0.5\n1.5\n";
    CUtlBuffer in(text, int(sizeof(text) - 1), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    ASSERT_TRUE(UnserializeArray(in, times));
    ASSERT_EQ(times.Count(), 2);
    EXPECT_EQ(times[1].GetTenthsOfMS(), 15000);

    // A binary count larger than the data is refused before anything is reserved.
    CUtlBuffer bin;
    bin.PutInt(0x7fffffff);
    bin.PutInt(1);
    CUtlBuffer binIn(bin.Base(), bin.TellPut(), CUtlBuffer::READ_ONLY);
    CUtlVector<Vector> vectors;
    EXPECT_FALSE(UnserializeArray(binIn, vectors));
    EXPECT_EQ(vectors.Count(), 0);
}

TEST_F(ValueFormTest, ObjectIdText) {
    DmObjectId_t id;
    CreateUniqueId(&id);
    CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
    Serialize_ObjectId(out, id);
    std::string padded = "  " + std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut())) + " \t";
    CUtlBuffer in(padded.data(), int(padded.size()), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    DmObjectId_t back;
    ASSERT_TRUE(Unserialize_ObjectId(in, back));
    EXPECT_EQ(back, id);
    const char bad[] = "not-a-uuid";
    CUtlBuffer badIn(bad, int(sizeof(bad) - 1), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
    EXPECT_FALSE(Unserialize_ObjectId(badIn, back));
    EXPECT_TRUE(IsObjectIdZero(back));
}

// Malformed text fails cleanly and leaves the attribute as it was.
TEST_F(ValueFormTest, MalformedTextFails) {
    struct Case {
        DmAttributeType_t type;
        const char* text;
    };
    const Case cases[] = {
        {AT_INT, "x"},           {AT_INT, ""},          {AT_FLOAT, "abc"},   {AT_BOOL, "yes"},
        {AT_VECTOR2, "1"},       {AT_VECTOR3, "1 2"},   {AT_VECTOR4, "1 2 3"}, {AT_QUATERNION, "1 2 3"},
        {AT_MATRIX, "1 2 3 4"},  {AT_BINARY, "0g"},     {AT_BINARY, "abc"},  {AT_TIME, "1e10"},
        {AT_COLOR, "1 2"},       {AT_INT_ARRAY, "1 2 x"}, {AT_ELEMENT, "anything"},
    };
    CDmElement* e = Create();
    int n = 0;
    for (const Case& c : cases) {
        CDmAttribute* a = e->AddAttribute(("a" + std::to_string(n++)).c_str(), c.type);
        ASSERT_NE(a, nullptr);
        CUtlBuffer buf(c.text, int(std::strlen(c.text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
        EXPECT_FALSE(a->Unserialize(buf)) << AttributeTypeName(c.type) << " '" << c.text << "'";
    }
}

// Every attribute type through its attribute's serialize and unserialize.
TEST_F(ValueFormTest, AttributesOfEveryTypeRoundTrip) {
    CDmElement* e = Create();
    CDmElement* copy = Create();
    e->SetValueInt("i", 7);
    e->SetValueFloat("f", 0.125f);
    e->SetValueBool("b", true);
    e->SetValueString("s", "text");
    e->SetValueTime("t", DmeTime_t(42));
    e->SetValueColor("c", Color(9, 8, 7, 6));
    e->SetValueVector2D("v2", Vector2D(1, 2));
    e->SetValueVector("v3", Vector(1, 2, 3));
    e->SetValueVector4D("v4", Vector4D(1, 2, 3, 4));
    e->SetValueQAngle("qa", QAngle(1, 2, 3));
    e->SetValueQuaternion("q", Quaternion(0, 0, 0, 1));
    e->SetValueBinary("bin", "\x01\x02", 2);
    for (bool text : {false, true}) {
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
            if (a->GetType() == AT_ELEMENT) continue;
            SCOPED_TRACE(a->GetName());
            CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
            ASSERT_TRUE(a->Serialize(buf));
            CDmAttribute* d = copy->AddAttribute(a->GetName(), a->GetType());
            CUtlBuffer in(buf.Base(), buf.TellPut(), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
            ASSERT_TRUE(d->Unserialize(in));
            CUtlBuffer again(buf.Base(), buf.TellPut(), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
            EXPECT_TRUE(d->IsIdenticalToSerializedValue(again));
        }
    }
    EXPECT_EQ(copy->GetValueInt("i"), 7);
    EXPECT_STREQ(copy->GetValueString("s"), "text");
    EXPECT_EQ(copy->GetValue<Color>("c"), Color(9, 8, 7, 6));
}

TEST_F(ValueFormTest, BinaryIdentityComparesLengthAndBytes) {
    CDmElement* e = Create();
    CDmAttribute* a = e->SetValueBinary("b", "abc", 3);
    CUtlBuffer same;
    Serialize_BinaryBlock(same, CUtlBinaryBlock("abc", 3));
    CUtlBuffer in(same.Base(), same.TellPut(), CUtlBuffer::READ_ONLY);
    EXPECT_TRUE(a->IsIdenticalToSerializedValue(in));
    CUtlBuffer longer;
    Serialize_BinaryBlock(longer, CUtlBinaryBlock("abcd", 4));
    CUtlBuffer in2(longer.Base(), longer.TellPut(), CUtlBuffer::READ_ONLY);
    EXPECT_FALSE(a->IsIdenticalToSerializedValue(in2));
}

namespace {
template <class T>
void ArrayRoundTrip(std::initializer_list<T> entries, const char* what) {
    SCOPED_TRACE(what);
    CUtlVector<T> values;
    for (const T& v : entries) values.AddToTail(v);
    for (bool text : {true, false}) {
        CUtlBuffer buf(0, 0, text ? CUtlBuffer::TEXT_BUFFER : 0);
        ASSERT_TRUE(SerializeArray(buf, values));
        CUtlBuffer in(buf.Base(), buf.TellPut(), (text ? CUtlBuffer::TEXT_BUFFER : 0) | CUtlBuffer::READ_ONLY);
        CUtlVector<T> back;
        ASSERT_TRUE(UnserializeArray(in, back)) << (text ? "text" : "binary");
        ASSERT_EQ(back.Count(), values.Count()) << (text ? "text" : "binary");
        for (int i = 0; i < back.Count(); ++i) EXPECT_TRUE(IsAttributeValueEqual(back[i], values[i])) << i;
    }
}
}  // namespace

TEST_F(ValueFormTest, EveryArrayTypeRoundTrips) {
    ArrayRoundTrip<int>({1, -2, 3}, "int_array");
    ArrayRoundTrip<float>({0.5f, -0.0f}, "float_array");
    ArrayRoundTrip<bool>({true, false, true}, "bool_array");
    ArrayRoundTrip<CUtlSymbolLarge>({g_pDataModel->GetSymbol("x"), g_pDataModel->GetSymbol("yy")}, "string_array");
    ArrayRoundTrip<CUtlBinaryBlock>({CUtlBinaryBlock("ab", 2)}, "binary_array");
    ArrayRoundTrip<DmeTime_t>({DmeTime_t(1), DmeTime_t(-20000)}, "time_array");
    ArrayRoundTrip<Color>({Color(1, 2, 3, 4), Color(5, 6, 7, 8)}, "color_array");
    ArrayRoundTrip<Vector2D>({Vector2D(1, 2)}, "vector2_array");
    ArrayRoundTrip<Vector>({Vector(1, 2, 3), Vector(4, 5, 6)}, "vector3_array");
    ArrayRoundTrip<Vector4D>({Vector4D(1, 2, 3, 4)}, "vector4_array");
    ArrayRoundTrip<QAngle>({QAngle(1, 2, 3)}, "qangle_array");
    ArrayRoundTrip<Quaternion>({Quaternion(0, 0, 0, 1), Quaternion(1, 0, 0, 0)}, "quaternion_array");
    KMatrix m;
    KMatrix_SetIdentity(m);
    ArrayRoundTrip<KMatrix>({m, m}, "matrix_array");
    ArrayRoundTrip<int>({}, "empty array");
}
