/*
 * Checks the registered log, layer and curve info classes through the data model, by type name and
 * by attribute list. Type names are put together from a word table and a kind table, so one loop
 * covers the full grid of value types and kinds. The remaining tests look at attribute order,
 * types, flags and defaults, and at the functions that pick a class from a value type or an
 * attribute type. Elements are created in the fixture's file.
 */
#include <string>

#include "logtestutil.h"

namespace {

// Joined as "Dme" + word + kind, for example "DmeFloatLogLayer". The loops below use the literal
// sizes 12 and 3, so a new entry here needs those changed too.
const char* const kWords[] = {"Int",    "Float",      "Bool",    "Color",  "Vector2", "Vector3",
                              "Vector4", "QAngle",    "Quaternion", "KMatrix", "String", "Time"};
const char* const kKinds[] = {"Log", "LogLayer", "CurveInfo"};

CUtlSymbolLarge Symbol(const std::string& name) { return g_pDataModel->GetSymbol(name.c_str()); }

struct Attribute {
    // Borrowed: a string literal in the expected lists, the attribute's own name in the lists read
    // from an element. The latter must not be used after the element is gone.
    const char* name;
    DmAttributeType_t type;
};

// Every attribute but "name", in registration order.
std::vector<Attribute> AttributesOf(const CDmElement* e) {
    std::vector<Attribute> out;
    for (const CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
        if (std::string(a->GetName()) != "name") out.push_back({a->GetName(), a->GetType()});
    std::reverse(out.begin(), out.end());  // the list is newest first
    return out;
}

}  // namespace

using LogClassesTest = LogTest;

// The data model falls back to a plain element for an abstract type; no
// element of the class itself is made.
TEST_F(LogClassesTest, AbstractBasesCreateNothing) {
    for (const char* type : {"DmeLog", "DmeLogLayer", "DmeCurveInfo"}) {
        SCOPED_TRACE(type);
        IDmElementFactory* factory = g_pDataModel->FindElementFactory(type);
        ASSERT_NE(factory, nullptr);
        EXPECT_TRUE(factory->IsAbstract());
        // The factory is registered and can be looked up, but asking it directly for an instance
        // gives null.
        EXPECT_EQ(factory->Create(DMELEMENT_HANDLE_INVALID, Symbol(type), DmObjectId_t(), "x", file), nullptr);
    }
    EXPECT_EQ(CastElement<CDmeLog>(g_pDataModel->GetElement(g_pDataModel->CreateElement("DmeLog", "x", file))),
              nullptr);
}

TEST_F(LogClassesTest, EveryConcreteClassHasItsNameBaseAndDepths) {
    const CUtlSymbolLarge element = CDmElement::GetStaticTypeSymbol();
    for (int kind = 0; kind < 3; ++kind) {
        const std::string base = std::string("Dme") + kKinds[kind];
        for (int w = 0; w < 12; ++w) {
            const std::string type = std::string("Dme") + kWords[w] + kKinds[kind];
            SCOPED_TRACE(type);
            CDmElement* e = g_pDataModel->GetElement(g_pDataModel->CreateElement(type.c_str(), "x", file));
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->GetTypeString(), type.c_str());
            EXPECT_EQ(g_pDataModel->FindElementFactory(type.c_str())->GetBaseTypeSymbol(), Symbol(base));
            EXPECT_EQ(e->InheritanceDepth(Symbol(type)), 0);
            // Depth counts the steps up to the asked type: 0 for the class itself, 1 for its
            // abstract base, 2 for the plain element. An invalid symbol gets the same answer as
            // the plain element.
            EXPECT_EQ(e->InheritanceDepth(Symbol(base)), 1);
            EXPECT_EQ(e->InheritanceDepth(element), 2);
            EXPECT_EQ(e->InheritanceDepth(CUtlSymbolLarge()), 2);
            EXPECT_TRUE(e->IsA(Symbol(base)));
            EXPECT_TRUE(e->IsA(CUtlSymbolLarge()));
            // Another value type of the same kind, and the same value type of another kind.
            const std::string otherType = std::string("Dme") + kWords[(w + 1) % 12] + kKinds[kind];
            // The modulo wraps at the table ends, so "Time" is paired with "Int" and "CurveInfo"
            // with "Log". Neither partner is an ancestor, hence depth -1 and IsA false.
            const std::string otherKind = std::string("Dme") + kWords[w] + kKinds[(kind + 1) % 3];
            for (const std::string& other : {otherType, otherKind}) {
                EXPECT_EQ(e->InheritanceDepth(Symbol(other)), -1) << other;
                EXPECT_FALSE(e->IsA(Symbol(other))) << other;
            }
        }
    }
    // The abstract bases sit directly under the element type.
    for (const char* type : {"DmeLog", "DmeLogLayer", "DmeCurveInfo"})
        EXPECT_EQ(g_pDataModel->FindElementFactory(type)->GetBaseTypeSymbol(), element) << type;
}

TEST_F(LogClassesTest, AttributesInOrderWithTypesAndFlags) {
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    const std::vector<Attribute> expectedLog = {
        {"layers", AT_ELEMENT_ARRAY}, {"curveinfo", AT_ELEMENT},     {"usedefaultvalue", AT_BOOL},
        {"defaultvalue", AT_QUATERNION}, {"bookmarksX", AT_TIME_ARRAY}, {"bookmarksY", AT_TIME_ARRAY},
        {"bookmarksZ", AT_TIME_ARRAY}};
    const std::vector<Attribute> logAttributes = AttributesOf(log);
    // The sizes must match before the loop, which indexes both lists with one counter.
    ASSERT_EQ(logAttributes.size(), expectedLog.size());
    for (size_t i = 0; i < expectedLog.size(); ++i) {
        EXPECT_STREQ(logAttributes[i].name, expectedLog[i].name);
        EXPECT_EQ(logAttributes[i].type, expectedLog[i].type) << expectedLog[i].name;
    }
    for (const char* name : {"layers", "curveinfo"})
        EXPECT_EQ(log->FindAttribute(name)->GetFlags() & 0x900, 0x900) << name;
    // The two element attributes are typed with the abstract bases, not with the quaternion
    // classes, although this log is a quaternion log.
    EXPECT_EQ(log->FindAttribute("layers")->GetElementTypeSymbol(), CDmeLogLayer::GetStaticTypeSymbol());
    EXPECT_EQ(log->FindAttribute("curveinfo")->GetElementTypeSymbol(), CDmeCurveInfo::GetStaticTypeSymbol());
    // A new log comes with one layer, which the layer checks below rely on.
    EXPECT_EQ(log->GetNumLayers(), 1);
    EXPECT_FALSE(log->GetUseDefaultValue());
    // The default is the identity rotation, with w = 1, not four zeros.
    EXPECT_EQ(log->GetDefaultValue(), Quaternion(0, 0, 0, 1));

    CDmeQuaternionLogLayer* layer = log->GetTypedLayer(0);
    const std::vector<Attribute> expectedLayer = {{"times", AT_TIME_ARRAY},
                                                  {"curvetypes", AT_INT_ARRAY},
                                                  {"noninterpolatedsegments", AT_BOOL_ARRAY},
                                                  {"values", AT_QUATERNION_ARRAY},
                                                  {"compressed", AT_BINARY}};
    const std::vector<Attribute> layerAttributes = AttributesOf(layer);
    ASSERT_EQ(layerAttributes.size(), expectedLayer.size());
    for (size_t i = 0; i < expectedLayer.size(); ++i) {
        EXPECT_STREQ(layerAttributes[i].name, expectedLayer[i].name);
        EXPECT_EQ(layerAttributes[i].type, expectedLayer[i].type);
    }
    // This flag is checked on "compressed" alone; the loop above compares names and types only.
    EXPECT_TRUE(layer->FindAttribute("compressed")->IsFlagSet(0x8000));
    EXPECT_EQ(layer->GetOwnerLog(), log);

    CDmElement* info = CreateTypedCurveInfo<float>(file);
    const char* const expectedInfo[] = {"defaultCurveType", "minvalue",        "maxvalue",          "useEdgeInfo",
                                        "defaultEdgeZeroValue", "rightEdgeTime", "leftEdgeActive",   "leftEdgeValue",
                                        "leftEdgeCurveType", "rightEdgeActive", "rightEdgeValue", "rightEdgeCurveType"};
    const std::vector<Attribute> infoAttributes = AttributesOf(info);
    ASSERT_EQ(infoAttributes.size(), std::size(expectedInfo));
    // Only names and their order are compared here; the types of the curve info attributes are not
    // checked.
    for (size_t i = 0; i < infoAttributes.size(); ++i) EXPECT_STREQ(infoAttributes[i].name, expectedInfo[i]);
    EXPECT_FLOAT_EQ(info->GetValueFloat("maxvalue"), 1.0f);
}

TEST_F(LogClassesTest, BookmarkArraysAndDefaultsPerType) {
    EXPECT_TRUE(CreateTypedLog<Vector4D>(file)->HasAttribute("bookmarksW"));
    CDmeQAngleLog* angles = CreateTypedLog<QAngle>(file);
    // Angles have a single "bookmarks" array, while vectors and quaternions have one per
    // component, named with a letter suffix.
    EXPECT_TRUE(angles->HasAttribute("bookmarks"));
    EXPECT_FALSE(angles->HasAttribute("bookmarksX"));
    EXPECT_EQ(CreateTypedLog<Vector2D>(file)->GetNumBookmarkComponents(), 2);
    // Alpha starts at 255, so the default color is opaque black.
    EXPECT_EQ(CreateTypedLog<Color>(file)->GetDefaultValue(), Color(0, 0, 0, 255));
    // The string log's value type is a symbol, and its default is the invalid symbol.
    EXPECT_FALSE(CreateTypedLog<CUtlSymbolLarge>(file)->GetDefaultValue().IsValid());
}

TEST_F(LogClassesTest, NewLayersAndLogsCarryTheTypeName) {
    CDmeKMatrixLogLayer* layer = CreateLayerForLog(CreateTypedLog<KMatrix>(file));
    ASSERT_NE(layer, nullptr);
    EXPECT_STREQ(layer->GetTypeString(), "DmeKMatrixLogLayer");
    // The name is the lower-case type word plus " log", for a layer too; "layer" does not appear
    // in it.
    EXPECT_STREQ(layer->GetName(), "kmatrix log");
    EXPECT_STREQ(CreateTypedLogLayer<CUtlSymbolLarge>(file)->GetName(), "string log");

    struct Case {
        // An int rather than the enum, so that a value outside the enum such as 99 can be tried.
        int attributeType;
        const char* logType;
    };
    // An array type gives the same log class as its single value. Types with no log class, and the
    // out-of-range 99, give null.
    const Case cases[] = {{AT_FLOAT, "DmeFloatLog"},          {AT_FLOAT_ARRAY, "DmeFloatLog"},
                          {AT_QUATERNION_ARRAY, "DmeQuaternionLog"}, {AT_TIME, "DmeTimeLog"},
                          {AT_ELEMENT, nullptr},              {AT_BINARY, nullptr},
                          {AT_ELEMENT_ARRAY, nullptr},        {AT_BINARY_ARRAY, nullptr},
                          {AT_UNKNOWN, nullptr},              {99, nullptr}};
    for (const Case& c : cases) {
        CDmeLog* log = CreateLogForAttributeType(c.attributeType, file);
        if (!c.logType) {
            EXPECT_EQ(log, nullptr) << c.attributeType;
            // A null log was expected here, so the checks below, which dereference it, have to be
            // skipped.
            continue;
        }
        ASSERT_NE(log, nullptr) << c.attributeType;
        EXPECT_STREQ(log->GetTypeString(), c.logType);
    }
}
