/*
 * Checks that a symbol table gives equal texts one symbol, keeps its stored text in place while it
 * grows, and can be filled from several threads at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/utlsymbollarge.h"

namespace {

TEST(UtlSymbolTableLarge, InternFindAndStablePointers) {
    CUtlSymbolTableLarge table;
    CUtlSymbolLarge a = table.AddString("name");
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(table.AddString("name"), a);
    EXPECT_NE(table.AddString("Name"), a);  // case-sensitive table
    EXPECT_EQ(table.Find("name"), a);
    EXPECT_FALSE(table.Find("missing").IsValid());
    EXPECT_EQ(table.Find("missing").GetId(), -1);

    // Held as a raw pointer and later compared by address, to show that adding thousands of texts
    // does not move the first one.
    const char* text = table.String(a);
    // Enough texts (and one longer than a page) to need many pages.
    std::string longText(5000, 'q');
    CUtlSymbolLarge big = table.AddString(longText.c_str());
    for (int i = 0; i < 3000; ++i) table.AddString(("attr" + std::to_string(i)).c_str());
    EXPECT_EQ(table.String(a), text);
    EXPECT_STREQ(text, "name");
    EXPECT_EQ(table.String(big), longText);
    EXPECT_STREQ(table.String(table.Find("attr2999")), "attr2999");
    // A default symbol is invalid and reads as an empty string, not as null.
    EXPECT_STREQ(table.String(CUtlSymbolLarge()), "");
    EXPECT_STREQ(table.String(table.AddString("")), "");

    table.RemoveAll();
    EXPECT_FALSE(table.Find("name").IsValid());
    EXPECT_EQ(table.Count(), 0);
}

TEST(UtlSymbolTableLarge, CaseInsensitiveKeepsFirstSpelling) {
    CUtlSymbolTableLargeNoCase table;
    CUtlSymbolLarge a = table.AddString("DmeModel");
    EXPECT_EQ(table.AddString("dmemodel"), a);
    EXPECT_EQ(table.Find("DMEMODEL"), a);
    EXPECT_STREQ(table.String(a), "DmeModel");
}

TEST(UtlSymbolTableLarge, ConcurrentInternsAgree) {
    CUtlSymbolTableLarge table;
    std::vector<std::vector<CUtlSymbolLarge>> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. Each
        // thread appends only to its own results[t], so the table is the only thing they change in
        // common.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) results[t].push_back(table.AddString(("s" + std::to_string(i)).c_str()));
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(table.Count(), 500);
    for (int t = 1; t < 4; ++t) EXPECT_EQ(results[t], results[0]);
}

}  // namespace
