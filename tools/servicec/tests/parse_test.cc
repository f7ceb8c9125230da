/*
 * Checks what the compiler refuses and how it interprets what it accepts. The refused descriptions
 * form a table, each compiled alone and compared with the position and text of its first
 * diagnostic. The remaining tests compile small descriptions and look at the resolved endpoints,
 * or at the generated TypeScript where a naming rule shows only there. Expected positions count
 * lines and columns from 1, so reformatting an input text means recounting them.
 */
#include <gtest/gtest.h>

#include "test_support.h"

namespace servicec {
namespace {

// One refused input. The message is a fragment that the diagnostic must contain, so a row can
// leave out wording it does not care about; the position must match exactly.
struct Refused {
  const char* name;
  const char* text;
  int line;
  int column;
  const char* message;
};

// A table stream must take this record as its first argument, so a description with a table has to
// declare it.
constexpr const char* kOptions = "struct TableStreamOptions align 4 { order_by: u32; }\n";

class RefusedDescription : public ::testing::TestWithParam<Refused> {};

// Only the first diagnostic is compared, so an error may cause further ones without failing the
// case. The outputs must be empty as well: a refused description may not leave partial results.
TEST_P(RefusedDescription, ReportsPositionAndEmitsNothing) {
  const Refused& c = GetParam();
  Diagnostics d;
  const auto result = testing::compile_text(c.text, d);
  ASSERT_FALSE(d.empty());
  const Diagnostic& first = d.all().front();
  EXPECT_EQ(first.pos.file, "test/a.svc");
  EXPECT_EQ(first.pos.line, c.line) << first.text();
  EXPECT_EQ(first.pos.column, c.column) << first.text();
  EXPECT_NE(first.message.find(c.message), std::string::npos) << first.text();
  EXPECT_TRUE(result.outputs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDescription,
    ::testing::Values(
        Refused{"MissingSemicolon", "struct A {\n  x: u32\n}\n", 3, 1, "expected ';', found '}'"},
        Refused{"StrayCharacter", "struct A { x: u32; }\n$", 2, 1, "unexpected character '$'"},
        Refused{"UnterminatedStruct", "struct A {\n  x: u32;\n", 3, 1, "found end of file"},
        Refused{"UnknownType", "struct A {\n  x: Missing;\n}\n", 2, 6, "unknown type Missing"},
        Refused{"UnknownTypeInSeq", "struct A { x: seq<Missing>; }\n", 1, 19, "unknown type Missing"},
        Refused{"DuplicateField", "struct A {\n  x: u32;\n  x: u8;\n}\n", 3, 3, "duplicate field x in A"},
        Refused{"DuplicateType", "struct A { }\nstruct A { }\n", 2, 1,
                "type A is already declared at test/a.svc:1"},
        Refused{"DuplicateVariant", "enum E: u8 { A = 0; A = 1; }\n", 1, 21, "duplicate variant A"},
        Refused{"DuplicateDiscriminant", "enum E: u8 { A = 0; B = 0; }\n", 1, 21,
                "duplicate enum discriminant in E"},
        Refused{"DiscriminantTooLarge", "enum E: u8 { A = 256; }\n", 1, 14,
                "unsigned enum discriminant of A"},
        Refused{"NegativeOnUnsigned", "enum E: u8 { A = -1; }\n", 1, 14, "unsigned enum discriminant"},
        Refused{"NegativeOutOfI8", "enum E: i8 { A = -129; }\n", 1, 14, "signed enum discriminant"},
        Refused{"BoolTag", "enum E: bool { A = 0; }\n", 1, 9, "enum tag must be a fixed integer scalar"},
        Refused{"InlineRecursion", "struct A { b: B; }\nstruct B { a: padded(A, 1); }\n", 1, 1,
                "inline recursion has infinite physical size"},
        Refused{"SelfInline", "struct A { a: A; }\n", 1, 1, "inline recursion has infinite physical size"},
        Refused{"WrongSize", "struct A size 8 { x: u32; }\n", 1, 1, "A has size 4, not 8"},
        Refused{"WrongAlignment", "struct A align 4 { x: u64; }\n", 1, 1, "A has alignment 8, not 4"},
        Refused{"BadAlignment", "struct A align 3 { x: u8; }\n", 1, 1, "minimum alignment is invalid"},
        Refused{"WrongOffset", "struct A { x: u8; y: u32 @1; }\n", 1, 19,
                "field y of A lies at offset 4, not 1"},
        Refused{"SplitOnU32", "struct A { x: u32 split; }\n", 1, 15, "only i64 and u64 can be split"},
        Refused{"BuiltinName", "struct PooledStr { }\n", 1, 1, "built-in type name"},
        Refused{"TableWithoutOptions",
                "struct P { rows: seq<R>; total: padded(u32, 4); }\nstruct R { x: u8; }\n"
                "struct TableStreamOptions { order_by: u32; }\nmodule m {\n  table t(u32) -> P;\n}\n",
                5, 3, "first argument of table stream t must be TableStreamOptions"},
        Refused{
            "PageWithoutTotal",
            "struct P { rows: seq<R>; }\nstruct R { x: u8; }\nstruct TableStreamOptions { order_by: u32; }\n"
            "module m {\n  table t(TableStreamOptions) -> P;\n}\n",
            5, 34, "must have a field total: padded(u32, 4)"},
        Refused{"ExportLikeUnknown", "module m {\n  export t_export like t;\n}\n", 2, 24,
                "t is not a table stream of module m"},
        Refused{"DuplicateEndpoint", "module m {\n  call a();\n  call a();\n}\n", 3, 3,
                "duplicate endpoint a"},
        Refused{"DuplicateModule", "module m { }\nmodule m { }\n", 2, 1, "module m is already declared"},
        Refused{"DuplicateArgument", "module m {\n  call a(x: u32, x: u8);\n}\n", 2, 18,
                "duplicate argument x"},
        Refused{"DuplicatePermission", "permissions {\n  a: X;\n  a: X;\n}\n", 3, 3,
                "permission a.X is declared twice"},
        Refused{"PooledStrOutsideTable",
                "struct R { s: PooledStr; }\nmodule m {\n  call get() -> seq<R>;\n}\n", 3, 3,
                "PooledStr reached outside a table stream by seq<R> of m::get"},
        Refused{"ExportWithResult", "module m {\n  export e() -> u32;\n}\n", 2, 3,
                "export stream has no result"}),
    [](const ::testing::TestParamInfo<Refused>& p) { return std::string(p.param.name); });

// The export stands before the table it copies, so the reference must resolve regardless of
// declaration order. It also remains endpoint 0, ahead of the table.
TEST(Description, ExportLikeCopiesTheTableArgumentsAndAppendsTheFormat) {
  Diagnostics d;
  const auto result = testing::compile_text(
      std::string(kOptions) +
          "enum TableExportFormat: u8 { Xlsx = 0; Pdf = 1; }\n"
          "struct P { rows: seq<R>; total: padded(u32, 4); }\nstruct R { x: PooledStr; }\n"
          "module m {\n  export t_export like t;\n  table t(options: TableStreamOptions, id: u32) -> P;\n}\n",
      d);
  ASSERT_TRUE(d.empty()) << d.all().front().text();
  const auto& exp = result.service->endpoints.at(0);
  // Two arguments come from the table and one, the format, is appended. The fatal assertion stops
  // the test before the unchecked indexing below.
  ASSERT_EQ(exp.arguments.size(), 3u);
  EXPECT_EQ(exp.arguments[0].type->key, "TableStreamOptions");
  EXPECT_EQ(exp.arguments[1].name, "id");
  EXPECT_EQ(exp.arguments[2].type->key, "TableExportFormat");
  // The description gives the export no item type; it streams bytes.
  EXPECT_EQ(exp.item->key, "seq<u8>");
  const auto& table = result.service->endpoints.at(1);
  // The first message carries the whole page P, later ones just the type of its rows field,
  // seq<R>. Both are wrapped in PooledRoot, and R does hold a PooledStr.
  EXPECT_EQ(table.initial->key, "PooledRoot<P>");
  EXPECT_EQ(table.item->key, "PooledRoot<seq<R>>");
}

// The modules are spread over two files, given with b.svc first, and are out of order within each,
// so neither file order nor declaration order can produce the expected list. Inside
// utils_error_reporting, z stays before a because endpoints are not sorted.
TEST(Description, ModulesSortByNameBytesAndKeepDeclaredEndpointOrder) {
  Diagnostics d;
  const auto result = testing::compile_texts(
      {{"b.svc",
        "module utils_error_reporting { call z(); call a(); }\nmodule table_exports { call x(); }\n"},
       {"a.svc",
        "module produzione_produzione_in_corso { call p(); }\nmodule produzione_ordine_di_produzine { call "
        "o(); }\n"
        "module produzione_main_page { call m(); }\n"}},
      d);
  ASSERT_TRUE(d.empty()) << d.all().front().text();
  std::vector<std::string> paths;
  for (const auto& e : result.service->endpoints) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"produzione_main_page::m", "produzione_ordine_di_produzine::o",
                                             "produzione_produzione_in_corso::p", "table_exports::x",
                                             "utils_error_reporting::z", "utils_error_reporting::a"}));
}

TEST(Description, BareArgumentsAreNamedByPosition) {
  Diagnostics d;
  const auto result = testing::compile_text("module m { call a(u32, name: string, seq<u8>); }\n", d);
  ASSERT_TRUE(d.empty());
  const auto& args = result.service->endpoints.at(0).arguments;
  EXPECT_EQ(args.at(0).name, "arg0");
  // A named argument still uses up its position, which is why the third one is arg2 and not arg1.
  EXPECT_EQ(args.at(1).name, "name");
  EXPECT_EQ(args.at(2).name, "arg2");
}

// The leading "A" counts: with 255 further letters the name has exactly 256 bytes and passes, with
// 256 it has 257 and is refused.
TEST(Description, StableNamesTakeUpTo256Bytes) {
  Diagnostics accepted;
  testing::compile_text("struct A" + std::string(255, 'x') + " { }\n", accepted);
  EXPECT_TRUE(accepted.empty());
  Diagnostics refused;
  const auto result = testing::compile_text("struct A" + std::string(256, 'x') + " { }\n", refused);
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(refused.all().front().message, "stable name must encode to 1..256 UTF-8 bytes");
  EXPECT_TRUE(result.outputs.empty());
}

// An endpoint or argument whose name is already taken in the generated module, or is a reserved
// word such as delete, gets a trailing underscore. The exported object keeps the declared name as
// its key, so callers still see bound and delete.
TEST(Description, EndpointsNamedLikeModuleBindingsAreEscaped) {
  Diagnostics d;
  const auto result = testing::compile_text("module m { call bound(codecs: u32); call delete(); }\n", d);
  ASSERT_TRUE(d.empty());
  const std::string& ts = result.outputs.at("src/tavix-api/m.ts");
  EXPECT_NE(ts.find("function bound_(codecs_: number)"), std::string::npos);
  EXPECT_NE(ts.find("  bound: bound_,"), std::string::npos);
  EXPECT_NE(ts.find("  delete: delete_,"), std::string::npos);
}

// A sequence takes 16 bytes in its record whatever its elements are, so Tree has a finite size
// even though it contains itself. The declared size and alignment are checked against the computed
// ones, and direct nesting is refused in the table above.
TEST(Description, RecursionThroughASequenceIsAccepted) {
  Diagnostics d;
  const auto result = testing::compile_text("struct Tree align 8 size 16 { children: seq<Tree>; }\n", d);
  EXPECT_TRUE(d.empty());
}

}  // namespace
}  // namespace servicec
